/*
 * Produces a test tone by streaming a WAV header and then computed samples straight into the
 * target file.
 */
#include "tests/x11/harness/sound_files.h"

#include <QDataStream>
#include <QFile>
#include <QtMath>

namespace keepora::test {

bool WriteTone(const QString& path, int milliseconds)
{
    constexpr quint32 rate = 44100;
    const quint32 samples = rate * milliseconds / 1000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // Counts everything after the first 8 bytes: 36 header bytes plus 2 per sample. 500 ms gives
    // 22050 samples, so 44136 here and 44100 for the data.
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(8000 * qSin(2 * M_PI * 440 * i / rate));
    return out.status() == QDataStream::Ok;
}

} // namespace keepora::test
