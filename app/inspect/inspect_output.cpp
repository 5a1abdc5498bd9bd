/*
 * Reports the content of a working folder as text or as JSON. InspectWorkingFolder gathers
 * everything but the items: paths, settings, icon count, kept changes and a state word for
 * settings and icons. WriteAsText and WriteAsJson take that result and write each row as
 * ForEachItemRow delivers it, without collecting the rows. The container's state is known only
 * after the last row, so both writers put it behind the items and return it as well.
 */
#include "app/inspect/inspect_output.h"

#include "common/folders.h"
#include "common/paths.h"
#include "repository/container_file.h"
#include "repository/icon_list.h"
#include "repository/item_row.h"
#include "repository/kept_changes.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStringEncoder>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace keepora {

namespace {

QString dateText(const QDateTime& when)
{
    return when.isNull() ? QString() : when.toLocalTime().toString(Qt::ISODateWithMs);
}

// One value of a row as JSON, by the column's type; date-times as ISO text
// in local time (empty for none).
QJsonValue jsonValue(const ColumnDef& column, const QVariant& value)
{
    switch (column.type) {
    case ColumnType::DateTime:
        return dateText(value.toDateTime());
    case ColumnType::Boolean:
        return value.toBool();
    case ColumnType::AutoInc:
    case ColumnType::Int32:
    case ColumnType::Int64:
    case ColumnType::Double:
        // Whole numbers pass through a double too, which holds them exactly up to 2^53.
        return value.toDouble();
    default:
        return value.toString();
    }
}

QJsonObject rowJson(const ItemRow& row)
{
    QJsonObject o;
    const QList<ColumnDef>& columns = ItemColumns();
    for (int i = 0; i < columns.size(); ++i)
        o[columns[i].name] = jsonValue(columns[i], ItemValue(row, i));
    return o;
}

QString textValue(const QJsonValue& value)
{
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // 17 significant digits are enough to read any double back exactly. Whole numbers stay plain,
    // 42 as "42", while 0.1 shows as "0.10000000000000001".
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    return value.toString();
}

// Whether nothing is at `path` as far as the system can tell: a folder on
// the way that cannot be read or searched hides what may be there.
bool Absent(const QString& path)
{
    struct stat info
    {
    };
    // lstat does not follow links, so a link whose target is gone still counts as something
    // present.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) return false;
    // ENOTDIR means that a part of the way is no folder, so nothing can lie below it. Other
    // errors, such as EACCES, leave the question open and must not be reported as absence.
    return errno == ENOENT || errno == ENOTDIR;
}

// "missing" for nothing there, "unreadable" for what could not be looked at.
QString NotFoundState(const QString& path)
{
    return Absent(path) ? QStringLiteral("missing") : QStringLiteral("unreadable");
}

QString StateName(ReadStatus status)
{
    switch (status) {
    case ReadStatus::Read:
        return QStringLiteral("ok");
    case ReadStatus::Missing:
        return QStringLiteral("missing");
    case ReadStatus::OlderLayout:
        return QStringLiteral("older layout");
    case ReadStatus::JournalDamaged:
        return QStringLiteral("journal damaged");
    case ReadStatus::JournalUnreadable:
        return QStringLiteral("journal unreadable");
    case ReadStatus::Unreadable:
        // Unreadable shares the return below the switch with any value the cases do not name.
        break;
    }
    return QStringLiteral("unreadable");
}

QString StateName(ReadStatus status, const QString& path)
{
    // A missing container is looked at once more on disk, so that one hidden behind a folder
    // without access is reported as "unreadable".
    if (status == ReadStatus::Missing) return NotFoundState(path);
    return StateName(status);
}

// UTF-8 as a JSON string.
void AppendJsonUtf8(QByteArray& out, QByteArrayView utf8)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const char* data = utf8.data();
    const qsizetype size = utf8.size();
    qsizetype plain = 0; // start of the run not yet appended
    for (qsizetype i = 0; i < size; ++i) {
        // Unsigned, because a signed char would make bytes from 0x80 up negative and send them
        // into the escapes. They are parts of UTF-8 sequences, which JSON takes as they are.
        const auto c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        // Bytes that need no escape are appended in runs. For a"b the quote at index 1 first
        // appends the run "a" and moves plain to 2; the append after the loop then writes "b".
        out.append(data + plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, sizeof escaped);
        }
        }
    }
    out.append(data + plain, size - plain);
    out += '"';
}

void AppendJsonText(QByteArray& out, QStringView text)
{
    // A text with surrogates goes through toUtf8(), which writes a lone one
    // as '?' where the encoder would write U+FFFD.
    const bool surrogates =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    if (surrogates) {
        AppendJsonUtf8(out, text.toUtf8());
        return;
    }
    // Into a buffer kept between calls: a large folder has millions of texts.
    static QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // Both statics are shared by all calls, so the JSON writer must not run on two threads at
    // once. The encoder is stateless and carries nothing over from one text to the next.
    static std::vector<char> utf8;
    // requiredSpace gives an upper bound. The real length is the pointer that appendToBuffer
    // returns minus the start of the buffer.
    utf8.resize(std::size_t(encoder.requiredSpace(text.size())));
    AppendJsonUtf8(
        out, QByteArrayView(utf8.data(), encoder.appendToBuffer(utf8.data(), text) - utf8.data()));
}

// A row's text straight from its stored bytes where they are its UTF-8.
void AppendJsonStored(QByteArray& out, const CompactText& text)
{
    if (text.isPlainUtf8())
        AppendJsonUtf8(out, text.view());
    else
        AppendJsonText(out, QStringView(text.toString()));
}

// One row as a JSON object, written straight from its members in the
// columns' order; the same values rowJson gives, without a document per row.
void AppendRowJson(QByteArray& out, const ItemRow& row)
{
    const QList<ColumnDef>& columns = ItemColumns();
    auto key = [&](int column) {
        // The comma belongs to the key that follows it, so column 0 goes without one and no comma
        // is left at the end.
        if (column > 0) out += ',';
        AppendJsonText(out, columns[column].name);
        out += ':';
    };
    auto number = [&](double value) {
        // The shortest form that reads back as the same double: 0.1 stays "0.1".
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
    };
    // The names come from ItemColumns but the values are tied to positions 0 to 15. A changed
    // column order must be followed here, or values land under the wrong names; the column count
    // that WriteAsJson checks would not show it.
    key(0), number(row.ID);
    key(1), AppendJsonStored(out, row.Caption);
    key(2), AppendJsonStored(out, row.TheContent);
    key(3), AppendJsonText(out, dateText(row.LastUsed));
    key(4), AppendJsonStored(out, row.CopiedFrom);
    key(5), AppendJsonStored(out, row.Group);
    key(6), number(row.ContentType);
    key(7), out += row.Protected ? "true" : "false";
    key(8), out += row.Favorite ? "true" : "false";
    key(9), number(double(row.TimesUsed));
    key(10), AppendJsonStored(out, row.ApplicationName);
    key(11), AppendJsonText(out, dateText(row.ReminderDate));
    key(12), number(row.ItemSize);
    key(13), number(row.WithReminder);
    key(14), number(row.EventType);
    key(15), AppendJsonStored(out, row.Notes);
}

void Put(std::FILE* out, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out);
}

QString oneLine(QString text)
{
    // Backslashes are doubled first; done last, this would also double those written for line
    // ends. A real line feed becomes \n, while a backslash followed by an n in the text becomes
    // \\n, so the two stay apart.
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

} // namespace

InspectedFolder InspectWorkingFolder(const QString& workingFolder)
{
    Folders folders;
    folders.setWorkingFolder(workingFolder);
    InspectedFolder out;
    out.settingsFolder = folders.settingsFolder;
    out.containerPath = folders.settingsFolder + QLatin1String(kContainerFileName);
    for (const KeptJournal& kept : KeptUnreadableJournals(folders.settingsFolder))
        out.keptChanges << kept.journal;
    out.keptChanges << UnsavedChangesFiles(folders.settingsFolder);

    out.settingsPath = folders.settingsFolder + QLatin1String(kSettingsFileName);
    if (!QFileInfo::exists(out.settingsPath)) {
        // exists() is also false for a file that cannot be reached, so the state is worked out
        // separately.
        out.settingsState = NotFoundState(out.settingsPath);
    } else {
        bool valid = false;
        SettingsStore store;
        store.setLines(ReadScrambledText(out.settingsPath, &valid));
        out.settingsState = valid ? QStringLiteral("ok") : QStringLiteral("unreadable");
        // The lines are filled in for both states, so a reader of settingsLines has to look at
        // settingsState too.
        out.settingsLines = store.lines();
    }

    const QString iconsPath = folders.settingsFolder + QLatin1String(kIconListFileName);
    IconList icons;
    if (!QFileInfo::exists(iconsPath)) {
        out.iconsState = NotFoundState(iconsPath);
    } else if (icons.load(iconsPath)) {
        out.iconsState = QStringLiteral("ok");
        out.iconCount = icons.count();
    } else {
        out.iconsState = QStringLiteral("unreadable");
    }
    return out;
}

QString WriteAsText(const InspectedFolder& folder, std::FILE* out)
{
    int count = 0;
    const ReadStatus status = ForEachItemRow(folder.settingsFolder, [&](const ItemRow& row) {
        // Counts the rows delivered, which can be fewer than the container holds when its state is
        // not "ok".
        ++count;
        QString text = QStringLiteral("[item %1]\n").arg(row.ID);
        const QJsonObject values = rowJson(row);
        // The loop follows ItemColumns because QJsonObject sorts its keys and would lose the
        // columns' order.
        for (const ColumnDef& column : ItemColumns())
            text += column.name + QLatin1Char('=') + oneLine(textValue(values.value(column.name))) +
                    QLatin1Char('\n');
        text += QLatin1Char('\n');
        Put(out, text.toUtf8());
    });
    const QString state = StateName(status, folder.containerPath);
    QString text = QStringLiteral("# container %1 (%2, %3 items)\n")
                       .arg(folder.containerPath, state)
                       .arg(count);
    // Both texts go in with one arg call, so a "%2" inside the path is not taken for a place
    // marker.
    text += QStringLiteral("# settings %1 (%2)\n").arg(folder.settingsPath, folder.settingsState);
    for (const QString& line : folder.settingsLines)
        text += line + QLatin1Char('\n');
    text += QStringLiteral("# icons %1 (%2)\n").arg(folder.iconCount).arg(folder.iconsState);
    for (const QString& kept : folder.keptChanges)
        text += QStringLiteral("# kept changes %1 (taken back at the next start)\n").arg(kept);
    Put(out, text.toUtf8());
    return state;
}

QString WriteAsJson(const InspectedFolder& folder, std::FILE* out)
{
    QJsonObject root;
    root[QStringLiteral("container")] = folder.containerPath;
    root[QStringLiteral("settings")] = folder.settingsPath;
    root[QStringLiteral("settingsState")] = folder.settingsState;
    root[QStringLiteral("settingsText")] = folder.settingsLines.join(QLatin1Char('\n'));
    root[QStringLiteral("icons")] = folder.iconCount;
    root[QStringLiteral("iconsState")] = folder.iconsState;
    root[QStringLiteral("keptChanges")] = QJsonArray::fromStringList(folder.keptChanges);
    QByteArray head = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // Without its brace the object is still open, and since root has members the comma that
    // follows is valid. The items array becomes one more member of it.
    head.chop(1); // the closing brace: the items follow
    Put(out, head + ",\n\"items\": [\n");
    // Written member by member for the sixteen columns ItemRow has; any
    // other layout goes the slower, generic way.
    const bool direct = ItemColumns().size() == 16;
    bool first = true;
    QByteArray line;
    const ReadStatus status = ForEachItemRow(folder.settingsFolder, [&](const ItemRow& row) {
        line.clear();
        // The comma goes before each row but the first, as no row can tell while it is written
        // whether it is the last.
        if (!first) line += ",\n";
        if (direct) {
            line += '{';
            AppendRowJson(line, row);
            line += '}';
        } else {
            line += QJsonDocument(rowJson(row)).toJson(QJsonDocument::Compact);
        }
        Put(out, line);
        first = false;
    });
    const QString state = StateName(status, folder.containerPath);
    QJsonObject tail;
    tail[QStringLiteral("containerState")] = state;
    QByteArray end = QJsonDocument(tail).toJson(QJsonDocument::Compact);
    // The tail {"containerState":"ok"} loses its first brace and its last one closes root. The
    // output is therefore complete JSON even when no row was delivered or reading ended early.
    end.remove(0, 1); // the opening brace: it continues the object above
    Put(out, "\n],\n" + end + "\n");
    return state;
}

} // namespace keepora
