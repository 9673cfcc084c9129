// The folder the app keeps its settings and its autostart entry in:
// $XDG_CONFIG_HOME when that is an absolute path, otherwise "~/.config".
// The XDG base-directory rule ignores a relative value, which would move
// the settings (the stored agreement among them) with the working
// directory; Qt's settings store would take it as it stands.
#pragma once

#include <QString>

namespace ConfigFolder {

// The folder, read from the environment on every call.
QString path();

// Points the user-scope settings of every settings object made afterwards
// with the default constructor at path(), so that the settings file is
// path()/Ormix/Ormix.conf. Call it before the first settings object exists
// (objects already made keep their file); GUI thread.
void useForSettings();

} // namespace ConfigFolder
