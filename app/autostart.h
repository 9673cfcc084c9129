// Start at login through an XDG autostart entry: the file
// "autostart/ormix.desktop" in the config folder (config_folder.h), the
// folder that holds the settings too. Its Exec line holds
// the program's absolute path, quoted by the Desktop Entry rules so that no
// character of the path can add an argument, expand a variable or a field code.
#pragma once

#include <QString>

namespace Autostart {

// The path of the entry file.
QString entryPath();

// The value of the Exec key that runs `program` with no arguments, as it is
// written in the file (quoting first, then the escapes of a string value).
QString execValue(const QString& program);

// The program a login start runs for `program`: the file that the link
// "login-program" beside it leads to, when there is one, else `program`.
// Only the link itself is read, not the links after it. A program folder
// that a later start replaces holds such a link: the file it leads to stays
// and starts the newest program folder of the same scripts.
QString loginProgram(const QString& program);

// What the entry on disk is, as the session reads it: through a link, with
// GLib's key-file reader (so the last of two equal keys wins, and blanks
// before a line do not count).
struct Entry {
    enum Kind {
        Absent,     // no file there, or a link that leads to none
        NotAnEntry, // a file GLib cannot load, or one without a group "Desktop Entry"
        Hidden,     // "Hidden" true there: the session skips the entry, and
                    // desktops write it when the user switches an entry off
        Starts,     // an entry that starts `program`
    };
    Kind kind = Absent;
    bool link = false; // the entry file itself is a symbolic link
    // For Starts: the first argument of the Exec value, with the escapes of a
    // string value, then the quoting and "%%" undone; for every path p that
    // install(p) wrote, it is p. Empty when there is no Exec key, its value
    // holds no argument or leaves a quote open.
    QString program;

    // True when this entry starts a program that is there: an absolute path
    // of an executable file, or a name without "/" that this process's PATH
    // finds, as the session's would.
    bool startsExistingProgram() const;
};
// Reads the entry on disk.
Entry installed();

// Writes the entry atomically, creating the directory; true on success.
// Writes nothing and returns false when `program` names no file: such an
// entry would point nowhere (a path that lost bytes which are not UTF-8 on
// its way into text is one).
bool install(const QString& program);

// Removes the entry; true when no entry exists afterwards.
bool remove();

} // namespace Autostart
