// ormix_console: the program the user starts. It points Qt at the plug-ins
// beside the executable, runs the application object of libormix and exits
// with the code a script stored (-1, seen as 255, when none did).
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>

#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>

#include "App.h"

namespace {

// Qt, the interpreter and the scripts know the program's folder only as
// UTF-8 text. A path holding bytes that are not UTF-8 loses them on the
// way, and every file beside the program would be looked for where none
// is: the program would start without its interpreter, and "Start on
// Login" would name a file that does not exist. Carrying the bytes through
// instead would change every one of those paths (and what the scripts see
// in sys._resources) for a case a rename cures, so such a folder is refused
// before anything starts. True when the path Qt has is the real one.
bool programPathIsText() {
    char real[PATH_MAX];
    // Qt finds the program through the same link; without it there is
    // nothing to compare with.
    if (!realpath("/proc/self/exe", real)) return true;
    return QFile::encodeName(QCoreApplication::applicationFilePath()) == QByteArray(real);
}

// A tool that makes program folders and removes old ones (scripts/run.sh
// makes one per start) removes a folder only once it can lock it
// exclusively. The shared lock taken here keeps the program's files for as
// long as it runs, however it was started; the descriptor stays open until
// the process ends, and no program it starts inherits it. A folder that
// cannot be locked (a file system without locks) is run all the same.
void holdProgramFolder(const QString& dir) {
    const int fd = open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) flock(fd, LOCK_SH);
}

} // namespace

int main(int argc, char** argv) {
    QDir programDir;
    {
        // Qt answers the program's directory only while an application object
        // exists; this one goes away before App is made.
        QCoreApplication probe(argc, argv);
        if (!programPathIsText()) {
            qCritical().noquote()
                << "Ormix cannot start from" << QCoreApplication::applicationDirPath()
                << "\nThe folder's path holds bytes that are not UTF-8 (shown as \ufffd). Move "
                   "the program folder, or rename the folder with the odd name, so that the "
                   "whole path is valid UTF-8, and start Ormix from there.";
            return EXIT_FAILURE;
        }
        programDir.setPath(QCoreApplication::applicationDirPath());
    }
    holdProgramFolder(programDir.path());
    // Only the program's own plug-in folders: a directory the program is
    // merely started from must not be able to load code into it.
    QCoreApplication::addLibraryPath(programDir.filePath("plugins"));
    QCoreApplication::addLibraryPath(programDir.filePath("lib/plugins"));
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling, true);

    App app(argc, argv);
    app.exec();
    return app.platform.exitCode();
}
