#pragma once

#include <QString>

namespace keepora {

class ClipboardContent;
struct ItemRow;

// The three readers: the clipboard's content as it is stored in an item.
// A block that cannot be read gives an empty text.
QString ReadHtmlBlock(const ClipboardContent& clipboard);
QString ReadClipboardText(const ClipboardContent& clipboard);
QString ReadRichText(const ClipboardContent& clipboard);

// Fills Caption, CopiedFrom and ItemSize of a new text, address, HTML or
// rich-text row from its content. False when the row must not be kept (an
// HTML block or a rich text without a visible line).
bool FillTextKindFields(ItemRow& row, const QString& content, int kind, const QString& extra,
                        const QString& foregroundWindowTitle);

// The kinds whose content is text.
enum TextKind : int
{
    KindText = 0,
    KindFolder = 2,
    KindAddress = 4,
    KindHtml = 5,
    KindRichText = 6
};
bool IsTextKind(int kind);

} // namespace keepora
