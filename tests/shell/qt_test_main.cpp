// GoogleTest main for the shell tests: one QApplication for the whole run,
// named like the application so that settings land where the shell puts
// them, with XDG_CONFIG_HOME (the settings store and the autostart entries)
// and XDG_RUNTIME_DIR in a fresh temporary directory. Listing the tests
// needs none of that.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its configuration and caches until the process ends, in
// memory the leak checker cannot trace back to a live pointer.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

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

    // Never destroyed: Qt's offscreen platform plug-in leaks its screen when
    // the application object goes, which the leak checker would report
    // against every test program. Left alive, it stays reachable.
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setOrganizationName("Ormix");
    QApplication::setApplicationName("Ormix");
    return RUN_ALL_TESTS();
}
