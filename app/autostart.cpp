// Writing, reading back and removing the XDG autostart entry.
//
// An Exec argument is quoted by putting it in double quotes, backslash-escaping
// the four characters '"', '`', '$' and '\' inside them, and doubling '%' so
// that it is never read as a field code. The whole value is then escaped as a
// string value of the file format ('\' -> "\\", line breaks and tabs by their
// escapes), because readers undo that escaping before they parse the quoting.
// Reading back undoes the two in the other order, as a session does; it also
// takes what a person may write by hand: unquoted words, spaces around "=".
#include "autostart.h"

#include "config_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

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

QString unescapeStringValue(const QString& value) {
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != '\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value[++i];
        if (next == 's')
            text += ' ';
        else if (next == 'n')
            text += '\n';
        else if (next == 'r')
            text += '\r';
        else if (next == 't')
            text += '\t';
        else if (next == '\\')
            text += '\\';
        else // no escape of a string value: the quoting's, read next
            text += QString(c) + next;
    }
    return text;
}

bool isQuotable(QChar c) {
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

// The first argument of an Exec value whose string escapes are undone.
QString firstArgument(const QString& exec) {
    QString arg;
    bool quoted = false;
    int i = 0;
    while (i < exec.size() && exec[i] == ' ')
        ++i;
    for (; i < exec.size(); ++i) {
        const QChar c = exec[i];
        const bool hasNext = i + 1 < exec.size();
        if (c == '%' && hasNext && exec[i + 1] == '%')
            arg += exec[++i];
        else if (quoted && c == '\\' && hasNext && isQuotable(exec[i + 1]))
            arg += exec[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            break;
        else
            arg += c;
    }
    return quoted ? QString() : arg;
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

QString execProgram(const QString& value) {
    return firstArgument(unescapeStringValue(value));
}

QString installedProgram() {
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    bool inEntryGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith('[')) {
            inEntryGroup = line.trimmed() == "[Desktop Entry]";
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inEntryGroup || eq < 0 || line.left(eq).trimmed() != "Exec") continue;
        int start = eq + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        return execProgram(line.mid(start));
    }
    return {};
}

bool startsExistingProgram() {
    const QString program = installedProgram();
    if (program.isEmpty()) return false;
    if (!program.contains('/')) return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo file(program);
    return file.isAbsolute() && file.isFile() && file.isExecutable();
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
