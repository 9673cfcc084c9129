/*
 * Resolves the config folder from the environment on every call, and points Qt's native-format
 * user settings there.
 */
#include "config_folder.h"

#include <QDir>
#include <QSettings>

namespace ConfigFolder {

QString path() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return xdg;
    return QDir::homePath() + "/.config";
}

void useForSettings() {
    // Only the user scope moves; system-scope settings keep Qt's default folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path());
}

} // namespace ConfigFolder
