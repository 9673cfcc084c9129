// Start at login through an XDG autostart entry: the file
// "$XDG_CONFIG_HOME/autostart/ormix.desktop" (XDG_CONFIG_HOME falls back to
// "~/.config" when it is unset, empty or not absolute). Its Exec line holds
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

// Writes the entry atomically, creating the directory; true on success.
bool install(const QString& program);

// Removes the entry; true when no entry exists afterwards.
bool remove();

} // namespace Autostart
