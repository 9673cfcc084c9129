// ormix_console: the program the user starts. It points Qt at the plug-ins
// beside the executable, runs the application object of libormix and exits
// with the code a script stored (-1, seen as 255, when none did).
#include <QCoreApplication>
#include <QDir>

#include "App.h"

int main(int argc, char** argv) {
    QDir programDir;
    {
        // Qt answers the program's directory only while an application object
        // exists; this one goes away before App is made.
        QCoreApplication probe(argc, argv);
        programDir.setPath(QCoreApplication::applicationDirPath());
    }
    // Only the program's own plug-in folders: a directory the program is
    // merely started from must not be able to load code into it.
    QCoreApplication::addLibraryPath(programDir.filePath("plugins"));
    QCoreApplication::addLibraryPath(programDir.filePath("lib/plugins"));
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);

    App app(argc, argv);
    app.exec();
    return app.platform.exitCode();
}
