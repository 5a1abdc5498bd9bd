/*
 * Holds the icons as pictures paired with their PNG bytes and turns the list into a checksummed
 * file and back. Appending scales and encodes an icon once, so saving only joins stored bytes.
 * Loading checks the whole file and builds a separate list, which replaces the current one only
 * when each step has succeeded.
 */
#include "repository/icon_list.h"

#include "common/atomic_file.h"
#include "common/data_files.h"
#include "repository/builtin_icons.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <cstring>
#include <zlib.h>

namespace keepora {

namespace {

// "KPIL", u32 version, u32 count, per icon u32 length + PNG bytes, then the
// CRC-32 of everything before it. All numbers little-endian.
constexpr char kMagic[4] = {'K', 'P', 'I', 'L'};
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxIcons = 1000000;

quint32 Checksum(const char* data, qsizetype length)
{
    return static_cast<quint32>(
        crc32_z(0, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(length)));
}

QByteArray EncodePng(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? png : QByteArray();
}

QImage Fitted(const QImage& image)
{
    const int size = IconList::kIconSize;
    // The aspect ratio is given up to fill the square: a 48 x 24 picture is squeezed to 24 x 24.
    // An image that already fits is not resampled.
    const QImage fitted =
        image.width() == size && image.height() == size
            ? image
            : image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return fitted.convertToFormat(QImage::Format_ARGB32);
}

void AppendNumber(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

IconList IconList::WithBuiltInIcons()
{
    IconList list;
    for (int kind = 0; kind < BuiltInCount; ++kind)
        list.append(DrawBuiltInIcon(kind, kIconSize));
    return list;
}

int IconList::append(const QImage& image)
{
    if (image.isNull()) return -1;
    Icon icon{Fitted(image), {}};
    icon.png = EncodePng(icon.image);
    // An icon without PNG bytes would be written with length 0 and make the next load reject the
    // whole list, so it is refused here.
    if (icon.png.isEmpty()) return -1;
    icons_.append(std::move(icon));
    return count() - 1;
}

void IconList::removeAt(int index)
{
    if (index >= 0 && index < count()) icons_.removeAt(index);
}

QImage IconList::at(int index) const
{
    return index >= 0 && index < count() ? icons_[index].image : QImage();
}

bool IconList::save(const QString& path) const
{
    QByteArray out(kMagic, sizeof kMagic);
    AppendNumber(out, kVersion);
    AppendNumber(out, quint32(icons_.size()));
    for (const Icon& icon : icons_) {
        AppendNumber(out, quint32(icon.png.size()));
        out.append(icon.png);
    }
    AppendNumber(out, Checksum(out.constData(), out.size()));
    if (!WriteFileAtomically(path, out)) return false;
    // Cleared only after the write succeeded, so a failed save leaves the mark as it was.
    unsaved_ = false;
    return true;
}

bool IconList::load(const QString& path)
{
    QFile file(path);
    if (OpenDataFile(file, QIODevice::ReadOnly) != DataFileOpen::Opened) return false;
    const QByteArray bytes = file.readAll();
    // Even an empty list takes 16 bytes: 4 each for magic, version, count and checksum. Shorter
    // input must stop here, since the last 4 bytes are read next.
    if (bytes.size() < qsizetype(sizeof kMagic) + 12 ||
        std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return false;
    const char* end = bytes.constData() + bytes.size() - 4;
    if (qFromLittleEndian<quint32>(end) != Checksum(bytes.constData(), end - bytes.constData()))
        return false;

    const char* in = bytes.constData() + sizeof kMagic;
    const auto take = [&in, end](quint32& value) {
        if (end - in < 4) return false;
        value = qFromLittleEndian<quint32>(in);
        in += 4;
        return true;
    };
    quint32 version = 0;
    quint32 count = 0;
    if (!take(version) || version != kVersion || !take(count) || count > kMaxIcons) return false;
    QList<Icon> icons;
    icons.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        quint32 length = 0;
        // The length comes from the file, so it is held against the bytes left before the
        // checksum; otherwise the copy could run past the buffer.
        if (!take(length) || quint64(end - in) < length) return false;
        QByteArray png(in, length);
        in += length;
        const QImage image = QImage::fromData(png, "PNG");
        if (image.isNull()) return false;
        const QImage fitted = Fitted(image);
        // Stored bytes are reused when the size was right, so loading encodes only resized icons.
        icons.append(Icon{fitted, fitted.size() == image.size() ? png : EncodePng(fitted)});
    }
    if (in != end) return false;
    icons_ = std::move(icons);
    return true;
}

} // namespace keepora
