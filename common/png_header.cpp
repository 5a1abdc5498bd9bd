#include "common/png_header.h"

#include <QtEndian>
#include <array>
#include <zlib.h>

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
int Channels(quint8 colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// The rows of the image data: bytes per row (without the filter byte) and
// how many, for each pass (one pass, or Adam7's seven).
struct Pass
{
    quint64 rowBytes = 0;
    quint64 rows = 0;
};

std::vector<Pass> PassesOf(quint32 width, quint32 height, quint8 depth, quint8 colourType,
                           bool interlaced)
{
    const quint64 bitsPerPixel = quint64(depth) * quint64(Channels(colourType));
    const auto rowBytes = [&](quint64 pixels) { return (pixels * bitsPerPixel + 7) / 8; };
    if (!interlaced) return {{rowBytes(width), height}};
    static constexpr std::array<std::array<quint32, 4>, 7> kAdam7 = {{{0, 0, 8, 8},
                                                                      {4, 0, 8, 8},
                                                                      {0, 4, 4, 8},
                                                                      {2, 0, 4, 4},
                                                                      {0, 2, 2, 4},
                                                                      {1, 0, 2, 2},
                                                                      {0, 1, 1, 2}}};
    std::vector<Pass> passes;
    for (const auto& [x0, y0, dx, dy] : kAdam7) {
        const quint64 columns = width > x0 ? (quint64(width) - x0 + dx - 1) / dx : 0;
        const quint64 rows = height > y0 ? (quint64(height) - y0 + dy - 1) / dy : 0;
        // An empty pass has no rows, not even their filter bytes.
        if (columns > 0 && rows > 0) passes.push_back({rowBytes(columns), rows});
    }
    return passes;
}

// Follows the inflated image data row by row: every row starts with a
// filter type of 0 to 4, and the data ends exactly after the last row.
class RowWalk
{
public:
    explicit RowWalk(std::vector<Pass> passes) : passes_(std::move(passes)) { skipEmpty(); }

    bool take(const unsigned char* data, std::size_t length)
    {
        while (length > 0) {
            // Data past the last row is left unread, as decoders leave it.
            if (pass_ == passes_.size()) return true;
            if (atRowStart_) {
                if (*data > 4) return false;
                ++data;
                --length;
                atRowStart_ = false;
                left_ = passes_[pass_].rowBytes;
            }
            const std::size_t n = std::size_t(std::min<quint64>(left_, length));
            data += n;
            length -= n;
            left_ -= n;
            if (left_ == 0) nextRow();
        }
        return true;
    }
    bool complete() const { return pass_ == passes_.size(); }

private:
    void nextRow()
    {
        atRowStart_ = true;
        if (++row_ == passes_[pass_].rows) {
            row_ = 0;
            ++pass_;
            skipEmpty();
        }
    }
    void skipEmpty()
    {
        while (pass_ < passes_.size() && passes_[pass_].rows == 0)
            ++pass_;
    }

    std::vector<Pass> passes_;
    std::size_t pass_ = 0;
    quint64 row_ = 0;
    quint64 left_ = 0;
    bool atRowStart_ = true;
};

// Past this much image data the rest is not inflated: a few kilobytes of
// compressed zeros can announce gigabytes, and the check must cost a bounded
// time whatever the header says. A common picture (a 4K screenshot holds 33
// MB) is checked whole; the rest of a larger one is still checked chunk by
// chunk against its checksums.
constexpr quint64 kInflatedAtMost = quint64(64) << 20;

// The image data (the IDAT chunks, which follow one another) inflated and
// walked as it comes.
class ImageData
{
public:
    explicit ImageData(std::vector<Pass> passes) : rows_(std::move(passes))
    {
        ok_ = started_ = inflateInit(&stream_) == Z_OK;
    }
    ~ImageData()
    {
        if (started_) inflateEnd(&stream_);
    }
    ImageData(const ImageData&) = delete;
    ImageData& operator=(const ImageData&) = delete;

    bool add(const char* data, quint32 length)
    {
        if (!ok_) return false;
        // More data after the stream, as decoders leave it, or beyond what is checked.
        if (ended_ || enough()) return true;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream_.avail_in = length;
        while (stream_.avail_in > 0 && !ended_ && !enough()) {
            std::array<unsigned char, 16384> out;
            stream_.next_out = out.data();
            stream_.avail_out = uInt(out.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            if (!rows_.take(out.data(), out.size() - stream_.avail_out)) return ok_ = false;
            // Past the last row decoders ignore what goes wrong (the
            // stream's own checksum, say): the picture is whole.
            if (result != Z_OK && result != Z_STREAM_END && !rows_.complete()) return ok_ = false;
            ended_ = result != Z_OK;
        }
        return true;
    }
    bool complete() const { return ok_ && (rows_.complete() || enough()); }

private:
    bool enough() const { return stream_.total_out >= kInflatedAtMost; }

    z_stream stream_{};
    RowWalk rows_;
    bool started_ = false;
    bool ok_ = false;
    bool ended_ = false;
};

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

bool PngDecodes(QByteArrayView bytes)
{
    if (!PngHeaderSize(bytes)) return false;
    const char* header = bytes.data() + kSignatureSize + 8;
    const quint32 width = qFromBigEndian<quint32>(header);
    const quint32 height = qFromBigEndian<quint32>(header + 4);
    const auto depth = quint8(header[8]);
    const auto colourType = quint8(header[9]);
    ImageData image(PassesOf(width, height, depth, colourType, header[12] != 0));

    bool palette = false;
    bool inData = false;
    bool dataSeen = false;
    for (qsizetype at = kSignatureSize; at + 12 <= bytes.size();) {
        const char* chunk = bytes.data() + at;
        const quint32 length = qFromBigEndian<quint32>(chunk);
        if (length > quint32(0x7fffffff) || qsizetype(length) > bytes.size() - at - 12) break;
        const QByteArrayView type(chunk + 4, 4);
        const char* data = chunk + 8;
        const quint32 stored = qFromBigEndian<quint32>(data + length);
        const bool critical = (type[0] & 0x20) == 0;
        // A damaged chunk of extra information is skipped, as decoders skip it.
        if (stored != quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(chunk + 4),
                                    uInt(length + 4)))) {
            if (critical) return false;
            at += 12 + qsizetype(length);
            continue;
        }
        at += 12 + qsizetype(length);
        if (type == "IEND") return image.complete() && (colourType != 3 || palette);
        if (type == "IDAT") {
            // The image data is one run of chunks.
            if (dataSeen && !inData) return false;
            if (colourType == 3 && !palette) return false;
            inData = dataSeen = true;
            if (!image.add(data, length)) return false;
            continue;
        }
        inData = false;
        if (type == "PLTE") {
            // Only the colours of an indexed picture depend on it.
            if (colourType == 3 &&
                (dataSeen || length == 0 || length % 3 != 0 || length / 3 > (1u << depth)))
                return false;
            palette = true;
        } else if (type == "IHDR") {
            if (at != kSignatureSize + kHeaderChunkSize) return false; // only the first chunk
        } else if (critical) {
            return false; // a chunk no decoder knows and none may skip
        }
    }
    return false; // cut short: decoders refuse a picture without its end marker
}

} // namespace keepora
