#pragma once

#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace keepora {

// The picture size a PNG announces: present only when the bytes start with
// the PNG signature followed by a well-formed header chunk (IHDR), which is
// what makes bytes a PNG rather than anything labelled as one.
std::optional<QSize> PngHeaderSize(QByteArrayView bytes);

// Whether the bytes are a PNG that decodes: a sound header, every chunk a
// decoder must read whole and matching its checksum, a palette where the
// colours need one, image data that inflates to all the rows the header
// announces, each with a known filter, and the end marker. Chunks a decoder
// passes over may be damaged. The pixels themselves are never held: a
// picture of any size is checked in a few kilobytes. Of a picture larger
// than 64 MB of pixels, only those first 64 MB are inflated; the rest is
// checked against its chunks' checksums.
bool PngDecodes(QByteArrayView bytes);

} // namespace keepora
