#pragma once

#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace keepora {

// The picture size a PNG announces: present only when the bytes start with
// the PNG signature followed by a well-formed header chunk (IHDR), which is
// what makes bytes a PNG rather than anything labelled as one.
std::optional<QSize> PngHeaderSize(QByteArrayView bytes);

} // namespace keepora
