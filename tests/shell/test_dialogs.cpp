// The agreement dialog, the about window and the compiled-in tray icons.
#include "AboutWindow.h"
#include "EULADialog.h"

#include "shell_test_support.h"

#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

// The icons live in a static library that nothing here references by name:
// register them explicitly (the shared library does it by a static initialiser).
static void registerIcons() {
    Q_INIT_RESOURCE(icons);
}

namespace {

// Stands in for the desktop's opener of local files.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    // A handler for the file scheme sends each local file the code opens to open() instead of the
    // desktop; the destructor removes it again.
    UrlRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

// Looks a child up by object name, recording a failure but still returning null when it is
// missing.
template <typename T> T* child(QWidget& parent, const char* name) {
    T* found = parent.findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString writeEula(QTemporaryDir& dir, const QByteArray& utf8) {
    QFile file(dir.filePath("EULA.txt"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(utf8);
    return dir.path();
}

TEST(EULADialog, AcceptingEmitsOnceAndHides) {
    QTemporaryDir dir;
    EULADialog dialog(nullptr, writeEula(dir, "Ünïcode terms, first line\nsecond line\n"));
    int accepts = 0, ownAccepted = 0;
    QObject::connect(&dialog, &EULADialog::accept, [&] { ++accepts; });
    QObject::connect(&dialog, &QDialog::accepted, [&] { ++ownAccepted; });

    // The text starts with the file's UTF-8 content, the cursor sits at the top, and it cannot be
    // edited.
    auto* text = child<QTextEdit>(dialog, "text");
    EXPECT_TRUE(text->toPlainText().startsWith("Ünïcode terms, first line\n"));
    EXPECT_EQ(text->textCursor().position(), 0);
    EXPECT_TRUE(text->isReadOnly());

    dialog.show();
    child<QPushButton>(dialog, "acceptButton")->click();
    EXPECT_EQ(accepts, 1);
    EXPECT_EQ(ownAccepted, 0); // the signal replaces the dialog's own accept handling
    EXPECT_FALSE(dialog.isVisible());

    // Accepting works again once the dialog is shown again.
    dialog.show();
    child<QPushButton>(dialog, "acceptButton")->click();
    EXPECT_EQ(accepts, 2);
}

TEST(EULADialog, WithoutTheAgreementAcceptingIsImpossible) {
    QTemporaryDir dir;
    EULADialog dialog(nullptr, dir.path());
    int accepts = 0;
    QObject::connect(&dialog, &EULADialog::accept, [&] { ++accepts; });

    // With no EULA.txt in the directory the text is a fixed message, and the accept button neither
    // emits nor hides the dialog.
    EXPECT_EQ(child<QTextEdit>(dialog, "text")->toPlainText(),
              "App corrupted. Please re-download Ormix.");
    dialog.show();
    child<QPushButton>(dialog, "acceptButton")->click();
    EXPECT_EQ(accepts, 0);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(EULADialog, QuitEndsTheLoopAndRejectingHidesSilently) {
    QTemporaryDir dir;
    EULADialog dialog(nullptr, writeEula(dir, "terms"));
    int accepts = 0;
    QObject::connect(&dialog, &EULADialog::accept, [&] { ++accepts; });

    dialog.show();
    // Rejecting hides the dialog without the accept signal.
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(accepts, 0);

    dialog.show();
    // The click is queued so it happens inside the event loop; runEventLoop returns true only if
    // the quit button, not the 10 s guard, ended it.
    QTimer::singleShot(0, child<QPushButton>(dialog, "quitButton"), &QPushButton::click);
    EXPECT_TRUE(runEventLoop());
    EXPECT_EQ(accepts, 0);
}

TEST(AboutWindow, ShowsTheBuildAndCannotBeResized) {
    AboutWindow about(nullptr, "/nowhere");
    EXPECT_EQ(child<QLabel>(about, "version_label")->text(), "v0.0.8.29-1332-r3068o36 (1332)");
    // Equal minimum and maximum sizes fix the size; closing the window does not quit the
    // application.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_GT(about.width(), 0);
    EXPECT_FALSE(about.testAttribute(Qt::WA_QuitOnClose));
}

TEST(AboutWindow, ButtonsOpenTheLicenceTexts) {
    UrlRecorder opener;
    AboutWindow about(nullptr, "/opt/ormix");
    // Each button opens a file in the directory given to the constructor: acknowledgements opens
    // LICENSES.txt and license opens EULA.txt.
    child<QPushButton>(about, "acknowledgements")->click();
    child<QPushButton>(about, "license")->click();
    EXPECT_EQ(opener.opened, QList<QUrl>({QUrl::fromLocalFile("/opt/ormix/LICENSES.txt"),
                                          QUrl::fromLocalFile("/opt/ormix/EULA.txt")}));
}

TEST(AboutWindow, ShowWindowRestoresAMinimisedWindow) {
    AboutWindow about;
    about.showMinimized();
    about.showWindow();
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(about.windowState() & Qt::WindowMinimized);

    // Closing it leaves the application running.
    about.close();
    EXPECT_FALSE(about.isVisible());
}

TEST(Dialogs, FormsCarryTheirTexts) {
    EULADialog dialog(nullptr, "/nowhere");
    AboutWindow about(nullptr, "/nowhere");
    EXPECT_EQ(dialog.windowTitle(), "Ormix License Agreement");
    EXPECT_EQ(about.windowTitle(), "About Ormix");
    struct Row {
        QWidget* form;
        const char* name;
        QString text;
    };
    const Row rows[] = {
        {&dialog, "label",
         "You must accept the terms of this license agreement to continue using Ormix."},
        {&dialog, "quitButton", "Quit Ormix"},
        {&dialog, "acceptButton", "I Accept"},
        {&about, "ormix_label", "Ormix"},
        {&about, "thanks_title", "Huge thanks to:"},
        {&about, "acknowledgements", "Acknowledgements"},
        {&about, "license", "License"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Labels and buttons both expose a text property, so one lookup serves every row.
        QObject* widget = row.form->findChild<QObject*>(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->property("text").toString(), row.text);
    }
}

TEST(Dialogs, NeitherShowsAContextHelpButton) {
    EULADialog dialog(nullptr, "/nowhere");
    AboutWindow about(nullptr, "/nowhere");
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(about.windowFlags() & Qt::WindowContextHelpButtonHint);
}

TEST(TrayIcons, AreCompiledInAsGreyWithAlpha) {
    registerIcons();
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        // The 16- and 32-pixel icons must load from the resource, be square, keep alpha and be
        // grey.
        QImage icon(QString(":/icon-%1.png").arg(size));
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(size, size));
        EXPECT_TRUE(icon.hasAlphaChannel());
        EXPECT_TRUE(icon.isGrayscale());
    }
}

} // namespace

#include "test_dialogs.moc"
