#include "repository/item_ops.h"

#include "repository/item_table.h"

namespace keepora {

bool ContentExists(ItemTable& table, const QString& text)
{
    // Same answer as walking the view from its first row, without the walk:
    // of the rows holding the text, the one the view shows first wins.
    qint32 found = 0;
    int foundPosition = -1;
    for (const qint32 id : table.idsWithContent(text)) {
        const int position = table.viewPosition(id);
        if (position >= 0 && (foundPosition < 0 || position < foundPosition)) {
            found = id;
            foundPosition = position;
        }
    }
    return found != 0 && table.locate(found);
}

} // namespace keepora
