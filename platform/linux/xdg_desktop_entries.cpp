/*
 * Builds, writes and reads back the entries that start the program at login or from the desktop.
 * DesktopEntryText makes the text of both kinds, with QuoteExecArgument escaping the path;
 * ExecValueOf and SplitExecLine undo that, so autostartStarts can compare the path on disk with
 * the wanted one. Writing and reading must therefore change together. The class holds only two
 * folder overrides and looks at the disk again on each call.
 */
#include "platform/linux/xdg_desktop_entries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace keepora {

namespace {
constexpr auto kEntryName = "keepora.desktop";
constexpr int kToolTimeoutMs = 5000;

// An entry is read line by line, so a line feed inside a path would begin a new key.
bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// The value escapes of a string value: \s \n \t \r \\.
QString UnescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        // Unknown escapes keep both characters, since a backslash that belongs to the quoting is
        // for SplitExecLine to undo.
        default:
            out += c;
            out += next;
            break;
        }
    }
    return out;
}

bool WriteText(const QString& path, const QString& text, QString* error)
{
    // QSaveFile puts the new text in place only at commit, so a failed write leaves an existing
    // entry whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

// Blocks the caller for up to kToolTimeoutMs. A missing tool, a timeout or a non-zero exit code
// gives an empty string, on which desktopFolder falls back to Qt's own answer.
QString UserDirectory(const char* which)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdg-user-dir"));
    if (tool.isEmpty()) return QString();
    QProcess process;
    process.start(tool, {QString::fromLatin1(which)});
    if (!process.waitForFinished(kToolTimeoutMs) || process.exitCode() != 0) return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}
} // namespace

QString QuoteExecArgument(const QString& argument)
{
    // For example, a$b 100% becomes "a\$b 100%" in quotes, then "a\$b 100%%", and at last "a\\$b
    // 100%%". A backslash in the path itself ends up as four.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // A single '%' would be read as the start of a field code such as %f.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The string value's own escape comes last, as a reader undoes it first.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QStringList SplitExecLine(const QString& value)
{
    // The value's escapes go first, the reverse of the writing order: "a\\$b 100%%" becomes "a\$b
    // 100%%", the loop yields a$b 100%%, and the last step a$b 100%.
    const QString text = UnescapeValue(value);
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a backslash makes the next character plain, even a quote; outside them
            // it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < text.size()) {
                current += text[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            // Runs of blanks add no empty arguments, because only a started argument is stored.
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // The quote alone starts an argument, so "" yields one empty argument rather than
            // none.
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (quoted) return {};
    if (inArgument) arguments << current;
    // Done after the splitting and for "%%" only; a field code such as %U stays in the list as
    // text.
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

QString ExecValueOf(const QString& entryText)
{
    bool inMainGroup = false;
    for (const QString& raw : entryText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Other groups, such as desktop actions, may have an Exec of their own, which must not
            // be taken for the main one.
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first match wins. Only the first '=' divides the line, so the value may hold more of
        // them.
        if (eq > 0 && line.left(eq).trimmed() == QLatin1String("Exec"))
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QString DesktopEntryText(const QString& programPath, bool autostart)
{
    // The empty text is the refusal that both writing methods turn into an error message.
    if (programPath.isEmpty() || HasControlCharacter(programPath)) return QString();
    QString text = QStringLiteral("[Desktop Entry]\n"
                                  "Type=Application\n"
                                  "Version=1.0\n"
                                  "Name=Keepora\n"
                                  "Comment=Keeps what you copy\n");
    text += QStringLiteral("Exec=") + QuoteExecArgument(programPath) + QLatin1Char('\n');
    // Path is a plain string value, not a command line: it takes the backslash escape but no
    // quotes and no doubled '%'.
    text +=
        QStringLiteral("Path=") +
        QFileInfo(programPath).absolutePath().replace(QLatin1Char('\\'), QStringLiteral("\\\\")) +
        QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    if (autostart)
        text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");
    else
        text += QStringLiteral("Categories=Utility;\n");
    return text;
}

XdgDesktopEntries::XdgDesktopEntries(QString autostartFolder, QString desktopFolder)
    : autostartFolder_(std::move(autostartFolder)), desktopFolder_(std::move(desktopFolder))
{
}

QString XdgDesktopEntries::autostartPath() const
{
    QString folder = autostartFolder_;
    if (folder.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // A relative XDG_CONFIG_HOME is ignored like an unset one, as it would depend on the
        // current folder.
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        folder = config + QStringLiteral("/autostart");
    }
    return folder + QLatin1Char('/') + QLatin1String(kEntryName);
}

QString XdgDesktopEntries::desktopFolder() const
{
    if (!desktopFolder_.isEmpty()) return desktopFolder_;
    const QString named = UserDirectory("DESKTOP");
    if (!named.isEmpty()) return named;
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

bool XdgDesktopEntries::autostartExists() const
{
    return QFileInfo(autostartPath()).isFile();
}

bool XdgDesktopEntries::autostartStarts(const QString& programPath) const
{
    QFile file(autostartPath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Reading stops at 64 KB, so an oversized file cannot fill memory.
    const QStringList arguments =
        SplitExecLine(ExecValueOf(QString::fromUtf8(file.read(64 * 1024))));
    // The whole list must match: an entry that adds an argument, has no Exec or leaves a quote
    // open does not count as starting the program.
    return arguments == QStringList{programPath};
}

bool XdgDesktopEntries::writeAutostart(const QString& programPath, QString* error)
{
    const QString text = DesktopEntryText(programPath, true);
    if (text.isEmpty()) {
        if (error)
            *error = QStringLiteral("The program's path cannot be written in a desktop entry.");
        return false;
    }
    const QString path = autostartPath();
    // mkpath also succeeds when the folder is there already.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error =
                QStringLiteral("Cannot create the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    return WriteText(path, text, error);
}

bool XdgDesktopEntries::removeAutostart(QString* error)
{
    QFile file(autostartPath());
    // A missing entry is the wanted state, so removing twice succeeds.
    if (!file.exists()) return true;
    if (file.remove()) return true;
    if (error) *error = file.errorString();
    return false;
}

IDesktopEntries::Shortcut XdgDesktopEntries::createDesktopShortcut(const QString& programPath,
                                                                   QString* error)
{
    const QString folder = desktopFolder();
    // Unlike the autostart folder, a missing desktop folder is not created.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        if (error) *error = QStringLiteral("There is no desktop folder.");
        return Shortcut::Failed;
    }
    const QString path =
        folder + QLatin1Char('/') + QFileInfo(programPath).fileName() + QStringLiteral(".desktop");
    // An existing file of that name is left untouched, whatever it starts.
    if (QFileInfo::exists(path)) return Shortcut::Exists;
    const QString text = DesktopEntryText(programPath, false);
    if (text.isEmpty()) {
        if (error)
            *error = QStringLiteral("The program's path cannot be written in a desktop entry.");
        return Shortcut::Failed;
    }
    if (!WriteText(path, text, error)) return Shortcut::Failed;
    // File managers start only launchers that are executable, and GNOME's
    // also wants them marked trusted.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    // The mark is set on the file itself, so the file must be written first. Without gio, or when
    // it fails, the launcher still counts as created.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty()) {
        QProcess process;
        process.start(gio, {QStringLiteral("set"), path, QStringLiteral("metadata::trusted"),
                            QStringLiteral("true")});
        process.waitForFinished(kToolTimeoutMs);
    }
    return Shortcut::Created;
}

} // namespace keepora
