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

// The program that the Exec value `value` starts: its first argument, with
// the escapes of a string value, then the quoting and "%%" undone; for every
// path p, execProgram(execValue(p)) is p. Empty when the value holds no
// argument or leaves a quote open.
QString execProgram(const QString& value);

// The program the entry on disk starts: execProgram of the Exec key of its
// group "[Desktop Entry]"; empty when there is no entry or no such key.
QString installedProgram();

// True when the entry on disk starts a program that is there: an absolute
// path of an executable file, or a name without "/" that this process's
// PATH finds, as the session's would.
bool startsExistingProgram();

// Writes the entry atomically, creating the directory; true on success.
// Writes nothing and returns false when `program` names no file: such an
// entry would point nowhere (a path that lost bytes which are not UTF-8 on
// its way into text is one).
bool install(const QString& program);

// Removes the entry; true when no entry exists afterwards.
bool remove();

} // namespace Autostart
