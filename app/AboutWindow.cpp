// Building the about window and opening the licence texts.
#include "AboutWindow.h"

#include "ui_AboutWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

AboutWindow::AboutWindow(QWidget* parent, const QString& resourcesDir)
    : QDialog(parent), ui(new Ui::AboutWindow) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ui->version_label->setText(QString("%1 (%2)").arg(ORMIX_ABOUT_VERSION, ORMIX_ABOUT_BUILD));
    setAttribute(Qt::WA_QuitOnClose, false);

    const QDir dir(resourcesDir);
    // Each call builds a slot that opens one file from the resources directory in the desktop's
    // viewer; the path is joined once, when the button is connected.
    auto opener = [dir](const QString& name) {
        return
            [path = dir.filePath(name)] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    };
    connect(ui->acknowledgements, &QPushButton::clicked, this, opener("LICENSES.txt"));
    connect(ui->license, &QPushButton::clicked, this, opener("EULA.txt"));

    // Shrinking to nothing and then adjusting gives the layout's smallest size, which setFixedSize
    // then locks.
    resize(0, 0);
    adjustSize();
    setFixedSize(size());
}

AboutWindow::~AboutWindow() {
    delete ui;
}

void AboutWindow::showWindow() {
    show();
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
}
