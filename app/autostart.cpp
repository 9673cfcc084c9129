// Writing, reading back and removing the XDG autostart entry.
//
// An Exec argument is quoted by putting it in double quotes, backslash-escaping
// the four characters '"', '`', '$' and '\' inside them, and doubling '%' so
// that it is never read as a field code. The whole value is then escaped as a
// string value of the file format ('\' -> "\\", line breaks and tabs by their
// escapes), because readers undo that escaping before they parse the quoting.
// Reading back undoes the two in the other order, as a session does: GLib's
// key-file reader undoes the escapes, then the quoting is parsed here; it
// also takes what a person may write by hand, such as unquoted words.
#include "autostart.h"

#include "config_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <glib.h>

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

Entry installed() {
    const char* const group = "Desktop Entry";
    const QString path = entryPath();
    const QFileInfo file(path);
    Entry entry;
    entry.link = file.isSymLink();
    if (!file.exists()) return entry;
    g_autoptr(GKeyFile) keys = g_key_file_new();
    if (!g_key_file_load_from_file(keys, QFile::encodeName(path).constData(), G_KEY_FILE_NONE,
                                   nullptr) ||
        !g_key_file_has_group(keys, group)) {
        entry.kind = Entry::NotAnEntry;
        return entry;
    }
    if (g_key_file_get_boolean(keys, group, "Hidden", nullptr)) {
        entry.kind = Entry::Hidden;
        return entry;
    }
    entry.kind = Entry::Starts;
    // An escape GLib does not know stays as it is written (with an error the
    // session ignores): the quoting may undo it.
    g_autofree gchar* exec = g_key_file_get_string(keys, group, "Exec", nullptr);
    if (exec) entry.program = firstArgument(QString::fromUtf8(exec));
    return entry;
}

bool Entry::startsExistingProgram() const {
    if (kind != Starts || program.isEmpty()) return false;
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
