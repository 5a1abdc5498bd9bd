/*
 * Checks scrambling and unscrambling against a slow byte-by-byte reference and against each other.
 * The key changes with every byte and depends on the plain bytes before it, so a stream can't be
 * entered in the middle without its running key. ScrambleBytes and UnscrambleBytes handle a whole
 * buffer; ScramblePiece and UnscramblePiece take the running key and return the one the next piece
 * must start with. Test data comes from fixed seeds, so a failure repeats.
 */
#include "common/scrambler.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

QByteArray randomBytes(qsizetype n, quint32 seed)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (auto& b : bytes)
        b = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Straight from the definition, without the look-up table of the fast path.
QByteArray referenceScramble(const QByteArray& in, const ScrambleKey& key)
{
    QByteArray out(in.size(), Qt::Uninitialized);
    quint16 running = key.start;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const quint8 plain = static_cast<quint8>(in[i]);
        // The high byte of the running key masks the plain byte, and the low byte goes into the
        // next key. With running 0x1234, multiplier 3, addend 7 and plain 0x61, the output is 0x61
        // ^ 0x12 = 0x73, the sum 0x61 + 0x34 = 0x95, and the next key 149 * 3 + 7 = 454 = 0x01C6.
        out[i] = static_cast<char>(plain ^ (running >> 8));
        // The cast wraps the sum at 256, which is part of the definition.
        const quint8 sum = static_cast<quint8>(plain + (running & 0xFF));
        // At most 255 * 65535 + 65535 = 16776960, which fits an int; the cast then keeps the low
        // 16 bits.
        running = static_cast<quint16>(quint16(sum) * key.multiplier + key.addend);
    }
    return out;
}

} // namespace

TEST(Scrambler, RoundTripsAnyLengthAndKey)
{
    const ScrambleKey keys[] = {
        DefaultScrambleKey(), {0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}, {3, 7, 1}};
    // Covers the empty buffer, and lengths that are no multiple of eight, which leave a tail
    // behind whole blocks.
    const qsizetype lengths[] = {0, 1, 2, 255, 4096, 5 * 1024 * 1024 + 3};
    for (const auto& key : keys) {
        for (const qsizetype length : lengths) {
            const QByteArray plain = randomBytes(length, quint32(length) + key.start);
            QByteArray scrambled(length, Qt::Uninitialized);
            ASSERT_TRUE(ScrambleBytes(plain.constData(), length, scrambled.data(), length, key));
            // A round trip alone would pass if both directions shared a mistake; the reference
            // fixes the scrambled bytes themselves.
            EXPECT_EQ(scrambled, referenceScramble(plain, key)) << "length " << length;
            QByteArray back(length, Qt::Uninitialized);
            ASSERT_TRUE(UnscrambleBytes(scrambled.constData(), length, back.data(), length, key));
            EXPECT_EQ(back, plain) << "length " << length;
        }
    }
}

TEST(Scrambler, HidesTextAndDependsOnKey)
{
    // With one repeated byte as input, differences between output bytes can only come from the
    // running key.
    const QByteArray plain(1000, 'a');
    QByteArray a(plain.size(), Qt::Uninitialized), b(plain.size(), Qt::Uninitialized);
    ScrambleBytes(plain.constData(), plain.size(), a.data(), a.size(), DefaultScrambleKey());
    ScrambleBytes(plain.constData(), plain.size(), b.data(), b.size(), ScrambleKey{3, 7, 1});
    EXPECT_NE(a, plain);
    EXPECT_NE(a, b);
    // The running key must vary: a constant key would repeat the same byte.
    EXPECT_GT(QSet<char>(a.begin(), a.end()).size(), 16);
}

TEST(Scrambler, RefusesDifferentLengthsAndWorksInPlace)
{
    // Nine bytes of target against three of source: a refused call must not write even the part
    // that would fit.
    QByteArray target("untouched");
    EXPECT_FALSE(ScrambleBytes("abc", 3, target.data(), target.size(), DefaultScrambleKey()));
    EXPECT_FALSE(UnscrambleBytes("abc", 3, target.data(), target.size(), DefaultScrambleKey()));
    EXPECT_EQ(target, QByteArray("untouched"));

    QByteArray buffer = randomBytes(777, 9);
    const QByteArray original = buffer;
    ASSERT_TRUE(ScrambleBytes(buffer.constData(), buffer.size(), buffer.data(), buffer.size(),
                              DefaultScrambleKey()));
    ASSERT_TRUE(UnscrambleBytes(buffer.constData(), buffer.size(), buffer.data(), buffer.size(),
                                DefaultScrambleKey()));
    EXPECT_EQ(buffer, original);
}

TEST(Scrambler, PiecesContinueTheWholeStream)
{
    // Split points around the eight-byte blocks of the wide path and beyond.
    const QByteArray plain = randomBytes(70000, 5);
    const ScrambleKey keys[] = {DefaultScrambleKey(), {0x0102, 0x0304, 0xFFFF}};
    // The splits 0 and 70000 leave one piece empty, and an empty piece must hand its running key
    // on unchanged.
    const qsizetype splits[] = {0, 1, 7, 8, 9, 4097, 69999, 70000};
    for (const auto& key : keys) {
        const QByteArray whole = referenceScramble(plain, key);
        for (const qsizetype split : splits) {
            QByteArray pieces = plain;
            const quint16 middle =
                ScramblePiece(pieces.constData(), pieces.data(), split, key, key.start);
            ScramblePiece(pieces.constData() + split, pieces.data() + split, pieces.size() - split,
                          key, middle);
            EXPECT_EQ(pieces, whole) << "split " << split;

            // The running key depends on the plain bytes passed, so after the same piece both
            // directions must return the same value.
            const quint16 back =
                UnscramblePiece(pieces.constData(), pieces.data(), split, key, key.start);
            EXPECT_EQ(back, middle) << "split " << split;
            UnscramblePiece(pieces.constData() + split, pieces.data() + split,
                            pieces.size() - split, key, back);
            EXPECT_EQ(pieces, plain) << "split " << split;
        }
    }
}

// Long pieces are unscrambled as several chains side by side, each but the
// first from a guessed key and then mended: right for any key (also one
// whose guessed chains never meet the true one, like {1, 0, s}), any length,
// any running key at the start, in place or not.
TEST(Scrambler, LongPiecesUnscrambleRightForAnyKeyAndStart)
{
    QRandomGenerator generator(17);
    // With multiplier 1 and addend 0 the next key is just the 8-bit sum, so a guess whose low byte
    // is off by 3 stays off by 3 to the end. The returned running key gives that away.
    std::vector<ScrambleKey> keys = {
        DefaultScrambleKey(), {1, 0, 5}, {0, 0, 0}, {0x0101, 0x0100, 9}};
    for (int i = 0; i < 12; ++i)
        keys.push_back({quint16(generator.bounded(65536)), quint16(generator.bounded(65536)),
                        quint16(generator.bounded(65536))});
    for (const ScrambleKey& key : keys) {
        // From 65536 to 365535 bytes, mostly not a multiple of any block size.
        const qsizetype length = 64 * 1024 + qsizetype(generator.bounded(300000));
        const QByteArray plain = randomBytes(length, generator.generate());
        // A piece from the middle of a longer stream: its own running key.
        const auto running = quint16(generator.bounded(65536));
        QByteArray scrambled(length, Qt::Uninitialized);
        const quint16 afterScramble =
            ScramblePiece(plain.constData(), scrambled.data(), length, key, running);

        QByteArray out(length, Qt::Uninitialized);
        EXPECT_EQ(UnscramblePiece(scrambled.constData(), out.data(), length, key, running),
                  afterScramble);
        EXPECT_EQ(out, plain) << "key " << key.multiplier << " " << key.addend << " " << key.start;
        // In place, a scrambled byte is gone once its output is written, so mending a chain can't
        // count on reading it again.
        QByteArray inPlace = scrambled;
        EXPECT_EQ(UnscramblePiece(inPlace.constData(), inPlace.data(), length, key, running),
                  afterScramble);
        EXPECT_EQ(inPlace, plain) << "in place, key " << key.multiplier << " " << key.addend;
    }
}
