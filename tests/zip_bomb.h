#pragma once

#include <QByteArray>
#include <QtEndian>
#include <zlib.h>

namespace keepora::test {

// A real ZIP archive whose one entry `name` unpacks to `size` zero bytes
// (a multiple of 1 MiB under 4 GiB): a deflated block of zeros repeated, so
// that building a 2 GiB bomb takes a moment instead of deflating 2 GiB. The
// headers declare `declared` bytes, by default the truth.
inline QByteArray ZipBomb(const QByteArray& name, quint32 size, quint32 declared = 0)
{
    if (declared == 0) declared = size;
    constexpr quint32 kBlock = 1 << 20;
    const QByteArray zeros(kBlock, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray block(int(deflateBound(&z, kBlock)) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = kBlock;
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH); // byte-aligned and independent of what came before
    block.truncate(block.size() - int(z.avail_out));
    deflateEnd(&z);

    QByteArray data;
    const uLong blockCrc =
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(zeros.constData()), kBlock);
    uLong crc = crc32(0, nullptr, 0);
    for (quint32 done = 0; done < size; done += kBlock) {
        data += block;
        crc = crc32_combine(crc, blockCrc, kBlock);
    }
    data += QByteArray("\x03\x00", 2); // an empty last block
    Q_ASSERT(size % kBlock == 0);

    auto u16 = [](QByteArray& out, quint16 v) {
        out += char(v & 0xff);
        out += char(v >> 8);
    };
    auto u32 = [&](QByteArray& out, quint32 v) {
        u16(out, quint16(v & 0xffff));
        u16(out, quint16(v >> 16));
    };
    QByteArray zip;
    u32(zip, 0x04034b50);
    u16(zip, 20);
    u16(zip, 0);
    u16(zip, 8);
    u16(zip, 0);
    u16(zip, 0x21);
    u32(zip, quint32(crc));
    u32(zip, quint32(data.size()));
    u32(zip, declared);
    u16(zip, quint16(name.size()));
    u16(zip, 0);
    zip += name;
    zip += data;
    const quint32 central = quint32(zip.size());
    u32(zip, 0x02014b50);
    u16(zip, 20);
    u16(zip, 20);
    u16(zip, 0);
    u16(zip, 8);
    u16(zip, 0);
    u16(zip, 0x21);
    u32(zip, quint32(crc));
    u32(zip, quint32(data.size()));
    u32(zip, declared);
    u16(zip, quint16(name.size()));
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, 0);
    u32(zip, 0);
    u32(zip, 0);
    zip += name;
    const quint32 centralSize = quint32(zip.size()) - central;
    u32(zip, 0x06054b50);
    u16(zip, 0);
    u16(zip, 0);
    u16(zip, 1);
    u16(zip, 1);
    u32(zip, centralSize);
    u32(zip, central);
    u16(zip, 0);
    return zip;
}

} // namespace keepora::test
