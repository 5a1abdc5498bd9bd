// PNG checks on pictures of every layout an encoder writes (fixtures made
// with ImageMagick) and on what damage makes of them, with Qt's decoder as
// the judge of what decodes.
#include "common/png_header.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace keepora;

namespace {

// A file that can't be opened gives an empty array, which the test then reports as a picture Qt
// doesn't decode.
QByteArray Fixture(const QString& name)
{
    QFile file(QStringLiteral(KEEPORA_FIXTURES_DIR "/png/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A PNG chunk is laid out as four bytes of length, four of type, the data and four of checksum, so
// data starts at `at` + 8 and the checksum at `at` + 8 + `length`.
struct Chunk
{
    // Stays -1 when Find meets no such chunk, so it must be checked before it serves as an offset.
    qsizetype at = -1; // of its length field
    quint32 length = 0;
};

// The first chunk of `type`.
Chunk Find(const QByteArray& png, const char* type)
{
    // The walk starts behind the eight bytes of signature. Even an empty chunk takes 12 bytes, so
    // the bound keeps the reads of length and type inside the array.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == type) return {at, length};
        at += 12 + qsizetype(length);
    }
    return {};
}

// The chunk's checksum made right again after its bytes were changed.
void Reseal(QByteArray& png, const Chunk& chunk)
{
    // The checksum covers the type and the data but not the length field: for an empty chunk that
    // is just the four bytes of the type.
    const quint32 crc = quint32(crc32(
        0, reinterpret_cast<const Bytef*>(png.constData() + chunk.at + 4), uInt(chunk.length + 4)));
    qToBigEndian(crc, png.data() + chunk.at + 8 + chunk.length);
}

bool QtDecodes(const QByteArray& bytes)
{
    return !QImage::fromData(bytes, "PNG").isNull();
}

} // namespace

TEST(PngDecodes, WholePicturesAndWhatDamageMakesOfThem)
{
    const QStringList names = QDir(QStringLiteral(KEEPORA_FIXTURES_DIR "/png"))
                                  .entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    // Non-interlaced and interlaced, grey of 1 and 2 bits, RGB of 8 and 16,
    // RGBA, a palette, and a picture of one pixel whose passes are mostly empty.
    ASSERT_GE(names.size(), 7);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray whole = Fixture(name);
        ASSERT_TRUE(QtDecodes(whole));
        EXPECT_TRUE(PngDecodes(whole));
        const Chunk data = Find(whole, "IDAT");
        ASSERT_GE(data.at, 0);

        // Each change works on its own copy, so the cases don't add up and `whole` stays as read.
        const auto damaged = [&](auto change) {
            QByteArray bytes = whole;
            change(bytes);
            return bytes;
        };
        // The 33 bytes kept by the first case are the signature (8) and the header chunk (12 +
        // 13).
        const struct
        {
            const char* what;
            QByteArray bytes;
            bool decodes;
        } cases[] = {
            {"the signature and the header alone", whole.left(33), false},
            {"cut in its image data", whole.left(data.at + 8 + data.length / 2), false},
            {"its image data's checksum wrong", damaged([&](QByteArray& b) {
                 b[data.at + 8 + data.length] = char(b[data.at + 8 + data.length] ^ 1);
             }),
             false},
            {"the first byte of its compressed pixels changed, checksum and all",
             damaged([&](QByteArray& b) {
                 // The data opens with the two-byte zlib header, so offset 10 is the first byte of
                 // the deflate stream. Resealing leaves the damage to be found by inflating, not
                 // by the checksum.
                 b[data.at + 10] = char(b[data.at + 10] ^ 0x5a);
                 Reseal(b, data);
             }),
             false},
            {"image data that inflates to one byte too few", damaged([&](QByteArray& b) {
                 // The last chunk of the image data replaced by a whole stream one byte short.
                 QByteArray raw(1 << 16, '\0');
                 // total_out is the full size of the pixels only if they fit in the 65536 bytes of
                 // `raw`.
                 uLongf size = 0;
                 z_stream in{};
                 inflateInit(&in);
                 in.next_in = reinterpret_cast<Bytef*>(b.data() + data.at + 8);
                 in.avail_in = data.length;
                 in.next_out = reinterpret_cast<Bytef*>(raw.data());
                 in.avail_out = uInt(raw.size());
                 inflate(&in, Z_FINISH);
                 size = in.total_out;
                 inflateEnd(&in);
                 QByteArray shorter(int(compressBound(size)), '\0');
                 uLongf packed = uLongf(shorter.size());
                 // Only the last byte is left out, and the result is a complete zlib stream with
                 // its own valid check value; just the amount of pixels is wrong.
                 compress(reinterpret_cast<Bytef*>(shorter.data()), &packed,
                          reinterpret_cast<const Bytef*>(raw.constData()), size - 1);
                 shorter.truncate(qsizetype(packed));
                 QByteArray chunk(8, '\0');
                 qToBigEndian(quint32(shorter.size()), chunk.data());
                 chunk.replace(4, 4, "IDAT");
                 chunk += shorter + QByteArray(4, '\0');
                 b.replace(data.at, 12 + qsizetype(data.length), chunk);
                 // The new data has another length than the old, so `data` no longer describes the
                 // chunk.
                 Reseal(b, {data.at, quint32(shorter.size())});
             }),
             false},
            {"an unknown chunk that decoders must understand", damaged([&](QByteArray& b) {
                 // The size is given because the literal holds NULs. A capital first letter in the
                 // type marks a chunk as critical, a small one, as in the next case, as ancillary.
                 QByteArray chunk("\0\0\0\0QQQQ\0\0\0\0", 12);
                 b.insert(data.at, chunk);
                 Reseal(b, {data.at, 0});
             }),
             false},
            {"an unknown chunk that decoders pass over", damaged([&](QByteArray& b) {
                 QByteArray chunk("\0\0\0\0qqQQ\0\0\0\0", 12);
                 b.insert(data.at, chunk);
                 Reseal(b, {data.at, 0});
             }),
             true},
            {"nothing after its image data", whole.left(data.at + 12 + data.length), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(PngDecodes(c.bytes), c.decodes);
            // Holds the expected column itself to account, so a wrong entry isn't blamed on
            // PngDecodes.
            EXPECT_EQ(QtDecodes(c.bytes), c.decodes) << "the judge disagrees with the case";
        }
    }
}
