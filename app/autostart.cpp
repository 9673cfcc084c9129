// Writing and removing the XDG autostart entry.
//
// An Exec argument is quoted by putting it in double quotes, backslash-escaping
// the four characters '"', '`', '$' and '\' inside them, and doubling '%' so
// that it is never read as a field code. The whole value is then escaped as a
// string value of the file format ('\' -> "\\", line breaks and tabs by their
// escapes), because readers undo that escaping before they parse the quoting.
#include "autostart.h"

#include "config_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Autostart {

namespace {

QString quoteArgument(const QString& arg) {
    QString quoted = "\"";
    for (const QChar c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    return quoted + '"';
}

QString escapeStringValue(const QString& value) {
    QString escaped;
    for (const QChar c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

QString entryPath() {
    return ConfigFolder::path() + "/autostart/ormix.desktop";
}

QString loginProgram(const QString& program) {
    const QFileInfo link(QFileInfo(program).dir().filePath("login-program"));
    return link.isSymLink() ? link.symLinkTarget() : program;
}

QString execValue(const QString& program) {
    return escapeStringValue(quoteArgument(program));
}

bool install(const QString& program) {
    if (!QFileInfo(program).isFile()) return false;
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QString entry = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Ormix\n"
                          "Exec=" +
                          execValue(program) +
                          "\n"
                          "Terminal=false\n";
    file.write(entry.toUtf8());
    return file.commit();
}

bool remove() {
    const QString path = entryPath();
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace Autostart
