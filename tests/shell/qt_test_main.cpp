// GoogleTest main for the shell tests: one QApplication for the whole run,
// named like the application so that settings land where the shell puts
// them, with XDG_CONFIG_HOME (the settings store and the autostart entries)
// and XDG_RUNTIME_DIR in a fresh temporary directory.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    QTemporaryDir scratch;
    if (!scratch.isValid()) return 2;
    const QString config = scratch.filePath("config");
    const QString runtime = scratch.filePath("runtime");
    QDir().mkpath(config);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setOrganizationName("Ormix");
    QApplication::setApplicationName("Ormix");
    return RUN_ALL_TESTS();
}
