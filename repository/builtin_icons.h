#pragma once

#include <QImage>

namespace keepora {

// The glyph of built-in icon `kind` (IconList::BuiltIn), drawn at `size`.
QImage DrawBuiltInIcon(int kind, int size);

} // namespace keepora
