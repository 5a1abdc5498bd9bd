#pragma once

#include <QString>

namespace keepora {

class ItemTable;

// True when a row of the active view holds exactly `text` as its content
// (case matters). The first such row in view order becomes current; when
// there is none the cursor stays where it was.
bool ContentExists(ItemTable& table, const QString& text);

} // namespace keepora
