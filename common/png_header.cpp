#include "common/png_header.h"

#include <QtEndian>

namespace keepora {

namespace {
constexpr char kSignature[] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
constexpr qsizetype kSignatureSize = sizeof kSignature;
// Length, type, 13 bytes of data and the checksum.
constexpr qsizetype kHeaderChunkSize = 4 + 4 + 13 + 4;
constexpr quint32 kMaxDimension = 0x7fffffff;

bool ValidDepth(quint8 colourType, quint8 depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    default:
        return false;
    }
}
} // namespace

std::optional<QSize> PngHeaderSize(QByteArrayView bytes)
{
    if (bytes.size() < kSignatureSize + kHeaderChunkSize ||
        bytes.first(kSignatureSize) != QByteArrayView(kSignature, kSignatureSize))
        return std::nullopt;
    const char* chunk = bytes.data() + kSignatureSize;
    if (qFromBigEndian<quint32>(chunk) != 13 || QByteArrayView(chunk + 4, 4) != "IHDR")
        return std::nullopt;
    const quint32 width = qFromBigEndian<quint32>(chunk + 8);
    const quint32 height = qFromBigEndian<quint32>(chunk + 12);
    const auto depth = quint8(chunk[16]);
    const auto colourType = quint8(chunk[17]);
    const auto compression = quint8(chunk[18]);
    const auto filter = quint8(chunk[19]);
    const auto interlace = quint8(chunk[20]);
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension ||
        !ValidDepth(colourType, depth) || compression != 0 || filter != 0 || interlace > 1)
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace keepora
