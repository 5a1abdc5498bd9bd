#include "platform/x11/clipboard_formats.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <optional>

namespace keepora::x11 {

namespace {

// UTF-8 text holds no NUL bytes; UTF-16 text that is mostly Latin has one in
// most code units, at the odd positions for little-endian. A stray NUL in
// UTF-8 text is far too rare to pass for that.
std::optional<QStringConverter::Encoding> Utf16ByteOrder(const QByteArray& data)
{
    if (data.startsWith("\xFF\xFE")) return QStringConverter::Utf16LE;
    if (data.startsWith("\xFE\xFF")) return QStringConverter::Utf16BE;
    // Text without any NUL (all UTF-8, and megabytes of it at times) is
    // settled by one fast scan.
    if (!std::memchr(data.constData(), 0, size_t(data.size()))) return std::nullopt;
    qsizetype zerosAtOdd = 0;
    qsizetype zerosAtEven = 0;
    const char* bytes = data.constData();
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (bytes[i] == '\0') ++(i % 2 ? zerosAtOdd : zerosAtEven);
    }
    const qsizetype units = data.size() / 2;
    if (std::max(zerosAtOdd, zerosAtEven) * 4 < std::max<qsizetype>(units, 1)) return std::nullopt;
    return zerosAtOdd >= zerosAtEven ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
}

QStringList LocalPaths(const QStringList& lines)
{
    QStringList paths;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        const QUrl url(line);
        if (!url.isValid() || url.scheme() != u"file") continue;
        if (!url.host().isEmpty() && url.host() != u"localhost") continue;
        const QString path = url.path(QUrl::FullyDecoded);
        // A NUL smuggled in as %00 would cut the name short in every file call.
        if (!path.startsWith(u'/') || path.contains(QChar(0))) continue;
        paths.append(path);
    }
    return paths;
}

} // namespace

QByteArray WithoutTrailingNuls(QByteArray data)
{
    qsizetype end = data.size();
    while (end > 0 && data[end - 1] == '\0')
        --end;
    data.truncate(end);
    return data;
}

QString DecodeClipboardText(const QByteArray& data)
{
    QByteArray bytes = data;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    if (const auto utf16 = Utf16ByteOrder(WithoutTrailingNuls(data))) {
        encoding = *utf16;
        // Qt drops a final NUL byte from text, which may have been the high
        // byte of the last character or half of the terminator.
        if (bytes.size() % 2) bytes.append('\0');
    }
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
    return text;
}

QStringList LocalPathsFromUriList(const QByteArray& data)
{
    return LocalPaths(DecodeClipboardText(data).split(u'\n'));
}

QStringList LocalPathsFromCopiedFiles(const QByteArray& data)
{
    QStringList lines = DecodeClipboardText(data).split(u'\n');
    if (!lines.isEmpty()) {
        const QString verb = lines.front().trimmed();
        if (verb == u"copy" || verb == u"cut") lines.removeFirst();
    }
    return LocalPaths(lines);
}

QString SourceUrlFromBytes(const QByteArray& data)
{
    const QString text = DecodeClipboardText(data);
    return text.left(text.indexOf(u'\n')).trimmed();
}

} // namespace keepora::x11
