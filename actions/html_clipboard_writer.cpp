/*
 * Builds the HTML clipboard block and fills a QMimeData with it and the plain text. The header is
 * written with zeros first and patched in place once the whole length is known.
 */
#include "actions/html_clipboard_writer.h"

#include "platform/clipboard.h"

#include <QMimeData>

namespace keepora {

namespace {
constexpr int kHeaderBytes = 97;

QByteArray Offset(qsizetype value)
{
    return QByteArray::number(value).rightJustified(8, '0');
}
} // namespace

QByteArray BuildHtmlClipboardBlock(const QByteArray& utf8Html)
{
    const QByteArray placeholder(8, '0');
    QByteArray block;
    block.reserve(kHeaderBytes + utf8Html.size() + 2);
    block += "Version:0.9\r\n";
    block += "StartHTML:" + placeholder + "\r\n";
    block += "EndHTML:" + placeholder + "\r\n";
    block += "StartFragment:" + placeholder + "\r\n";
    block += "EndFragment:" + placeholder + "\r\n";
    Q_ASSERT(block.size() == kHeaderBytes);
    block += utf8Html;
    block += "\r\n";
    // The offsets have the width of their placeholders: the length stays.
    const QByteArray start = Offset(kHeaderBytes);
    // The closing CR LF counts too: for "<b>x</b>" with its 8 bytes the end is 97 + 8 + 2 = 107.
    const QByteArray end = Offset(block.size());
    // Each position adds the full lines before it and the label's length: 13 for the version line
    // and 10 for "StartHTML:" give 23. The later lines take 20, 18 and 24 bytes, so a changed
    // label shifts every position after it.
    block.replace(13 + 10, 8, start);
    block.replace(13 + 20 + 8, 8, end);
    block.replace(13 + 20 + 18 + 14, 8, start);
    block.replace(13 + 20 + 18 + 24 + 12, 8, end);
    return block;
}

void PutHtmlOnClipboard(QMimeData& data, const QString& plainText, const QString& html)
{
    data.clear();
    if (!html.isEmpty())
        data.setData(QString::fromLatin1(kHtmlBlockMimeType),
                     BuildHtmlClipboardBlock(html.toUtf8()));
    // Empty text would be a type that answers with nothing.
    if (!plainText.isEmpty()) data.setText(plainText);
}

} // namespace keepora
