// Building the agreement dialog and reading the agreement text as UTF-8.
#include "EULADialog.h"

#include "ui_EULADialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

EULADialog::EULADialog(QWidget* parent, const QString& resourcesDir)
    : QDialog(parent), ui(new Ui::EULADialog) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Quits the whole application, not just the dialog.
    connect(ui->quitButton, &QPushButton::clicked, qApp, &QCoreApplication::quit);

    QFile file(QDir(resourcesDir).filePath("EULA.txt"));
    // Without the file the accept button is never connected, so the dialog can only quit the
    // program or be closed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ui->text->setPlainText("App corrupted. Please re-download Ormix.");
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    ui->text->setPlainText(stream.readAll());
    ui->text->moveCursor(QTextCursor::Start);
    // The `accept` signal is emitted before the dialog hides, so a waiting step hears it first.
    connect(ui->acceptButton, &QPushButton::clicked, this, &EULADialog::accept);
    connect(ui->acceptButton, &QPushButton::clicked, this, &QWidget::close);
}

EULADialog::~EULADialog() {
    delete ui;
}
