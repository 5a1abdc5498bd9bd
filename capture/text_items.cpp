/*
 * Reads HTML, plain text and RTF from the clipboard as strings with CRLF line ends, and derives a
 * row's caption, source and size from content of these kinds. HTML and rich text that yield no
 * caption are refused. Plain text and addresses are accepted even with an empty one.
 */
#include "capture/text_items.h"

#include "common/html_text.h"
#include "common/rtf_reader.h"
#include "common/text_lines.h"
#include "platform/clipboard_content.h"
#include "repository/item_row.h"

namespace keepora {

namespace {

constexpr int kCaptionLength = 255;
constexpr int kCopiedFromLength = 255;

QString decodeUpToNul(const QByteArray& bytes)
{
    // Bytes after the first NUL are dropped; a block without one is decoded whole.
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

double sizeInKb(const QString& content)
{
    // Counts UTF-16 units, not bytes: 512 of them give 0.5.
    return content.size() / 1024.0;
}

} // namespace

bool IsTextKind(int kind)
{
    return kind == KindText || kind == KindAddress || kind == KindHtml || kind == KindRichText;
}

QString ReadHtmlBlock(const ClipboardContent& clipboard)
{
    QString block = TrimControl(WithCrLfLineEnds(decodeUpToNul(clipboard.htmlBlock())));
    const qsizetype end = block.indexOf(QLatin1String("</html>"), 0, Qt::CaseInsensitive);
    // Seven is the length of the closing tag, so the tag stays and what follows goes: found at
    // 100, the block is cut to 107.
    if (end >= 0) block.truncate(end + 7);
    return block;
}

QString ReadClipboardText(const ClipboardContent& clipboard)
{
    QString text = TrimControl(clipboard.text());
    return text.isEmpty() ? QString() : WithCrLfLineEnds(std::move(text));
}

QString ReadRichText(const ClipboardContent& clipboard)
{
    return WithCrLfLineEnds(decodeUpToNul(clipboard.rtf()));
}

// A false result can leave Caption already overwritten, and ItemSize is not set.
bool FillTextKindFields(ItemRow& row, const QString& content, int kind, const QString& extra,
                        const QString& foregroundWindowTitle)
{
    switch (kind) {
    case KindText:
    case KindAddress:
        row.Caption = FirstLineView(content).left(kCaptionLength).toString();
        row.CopiedFrom = foregroundWindowTitle.left(kCopiedFromLength);
        break;
    case KindHtml: {
        const QStringList lines = SplitLines(content);
        row.Caption = HtmlCaption(lines);
        if (row.Caption.isEmpty()) return false;
        const QString source = HtmlSourceUrlField(lines);
        // Only a null source falls back to the window title; an empty one is kept.
        row.CopiedFrom = (source.isNull() ? foregroundWindowTitle : source).left(kCopiedFromLength);
        break;
    }
    case KindRichText: {
        // Trimmed like every caption: a word processor's paragraph often
        // starts with a tab or an indent.
        QString caption = TrimControl(extra);
        if (caption.isEmpty()) {
            // With no caption in `extra`, the first line of the plain text that is not blank after
            // trimming serves.
            for (const QString& line : SplitLines(RtfToPlainText(content.toUtf8()))) {
                caption = TrimControl(line);
                if (!caption.isEmpty()) break;
            }
            if (caption.isEmpty()) return false;
        }
        row.Caption = caption.left(kCaptionLength);
        row.CopiedFrom = foregroundWindowTitle.left(kCopiedFromLength);
        break;
    }
    default:
        return false;
    }
    row.ItemSize = sizeInKb(content);
    return true;
}

} // namespace keepora
