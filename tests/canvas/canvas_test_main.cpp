// GoogleTest main for the canvas tests: one application object for the
// whole run, which the tests never destroy (Qt's platform plug-ins keep
// their screens until the process ends). Listing the tests needs none of it.
#include <QGuiApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, Mesa and the X client libraries keep their caches until the
// process ends, in memory the leak checker cannot trace to a live pointer.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libqoffscreen.so\nleak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    new QGuiApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
