#include "common/html_text.h"

#include "common/text_lines.h"

namespace keepora {

namespace {

constexpr qsizetype kMaxCaptionLength = 255;

// Cuts to at most `maxLength` UTF-16 units without leaving half a surrogate
// pair at the end.
QString CutToLength(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength) return text;
    qsizetype length = maxLength;
    if (text.at(length - 1).isHighSurrogate()) --length;
    return text.left(length);
}

// Header lines precede the document, which starts at the first line beginning
// with "<". Returns the position just after `key` on the first header line
// holding it, with that line's index, or -1 when there is none.
qsizetype FindHeaderField(const QStringList& lines, const QString& key, qsizetype* lineIndex)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u'<')) break;
        const qsizetype at = line.indexOf(key, 0, Qt::CaseInsensitive);
        if (at >= 0) {
            *lineIndex = i;
            return at + key.size();
        }
    }
    return -1;
}

} // namespace

QString HtmlCaption(const QStringList& lines)
{
    qsizetype first = 0;
    while (first < lines.size() &&
           !lines.at(first).startsWith(QStringLiteral("<html"), Qt::CaseInsensitive))
        ++first;

    QString document;
    if (first < lines.size()) {
        document = lines.mid(first).join(QStringLiteral("\r\n"));
    } else {
        // Documents written on one line ("<!DOCTYPE html><html>...") have no line
        // that starts with the tag; without this their copies would be dropped.
        const QString joined = lines.join(QStringLiteral("\r\n"));
        const qsizetype html = joined.indexOf(QStringLiteral("<html"), 0, Qt::CaseInsensitive);
        if (html < 0) return QString();
        document = joined.mid(html);
    }

    const qsizetype body = document.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
    if (body >= 0) document = document.mid(body);

    const QString text = HtmlToText(document);
    if (TrimControl(text).isEmpty()) return QString();
    return CutToLength(FirstLine(text), kMaxCaptionLength);
}

QString HtmlSourceUrlField(const QStringList& lines)
{
    qsizetype lineIndex = -1;
    const qsizetype valueStart = FindHeaderField(lines, QStringLiteral("sourceurl:"), &lineIndex);
    if (valueStart < 0) return QString();
    // mid() of an empty rest is empty but not null: the field is there.
    QString value = lines.at(lineIndex).mid(valueStart);
    if (value.isNull()) value = QStringLiteral("");
    return value;
}

std::optional<int> HtmlHeaderNumber(const QStringList& lines, const QString& key)
{
    qsizetype lineIndex = -1;
    const qsizetype valueStart = FindHeaderField(lines, key, &lineIndex);
    if (valueStart < 0) return std::nullopt;
    bool ok = false;
    const int value = QStringView(lines.at(lineIndex)).mid(valueStart).trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

} // namespace keepora
