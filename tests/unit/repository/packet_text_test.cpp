/*
 * Encodes strings to packet bytes and decodes them back, first with the free functions and then
 * through CompactText, which keeps the same bytes in shared blocks. Well-formed text must come out
 * as plain UTF-8, while unpaired surrogates, which UTF-8 cannot hold, must still survive the round
 * trip. Byte forms the encoder does not produce must be refused, so that one text has one
 * encoding. The last test builds many texts through a batch, ends the batch, and then shortens,
 * clears and copies them to check who keeps the memory alive.
 */
#include "repository/compact_text.h"
#include "repository/packet_text.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

QByteArray Encoded(const QString& text)
{
    // EncodePacketText is given a pointer but no capacity, so the buffer must have the worst-case
    // size before the call. The returned count then cuts off the uninitialised tail.
    QByteArray bytes(MaxPacketTextBytes(text.size()), Qt::Uninitialized);
    bytes.resize(EncodePacketText(text, bytes.data()));
    return bytes;
}

bool Decodes(const QByteArray& bytes, QString& text)
{
    return DecodePacketText(bytes.constData(), bytes.size(), text);
}

} // namespace

TEST(PacketText, StandardTextIsPlainUtf8)
{
    // The last text starts with a NUL, which must count as content and not end the string.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ascii, long enough for the wide path: 0123456789"),
        QStringLiteral("Grüße, 東京, שלום, 🙂 and ascii after the mix 0123456789"),
        QString(1, QChar(0)) + QStringLiteral("nul"),
    };
    for (const QString& text : texts) {
        EXPECT_EQ(Encoded(text), text.toUtf8()) << qPrintable(text);
        QString back;
        ASSERT_TRUE(Decodes(Encoded(text), back));
        EXPECT_EQ(back, text);
    }
}

TEST(PacketText, AnySequenceOfUnitsComesBack)
{
    // Random units, surrogates included, paired or not.
    QRandomGenerator generator(11);
    for (int round = 0; round < 2000; ++round) {
        QString text(generator.bounded(40), Qt::Uninitialized);
        for (QChar& c : text) {
            // A quarter of the units are ASCII, a quarter come from the surrogate range 0xD800 to
            // 0xDFFF, and half can be any unit. Purely uniform units would rarely put two
            // surrogates side by side.
            const quint32 pick = generator.bounded(4);
            c = QChar(char16_t(pick == 0   ? generator.bounded(0x80)
                               : pick == 1 ? 0xD800 + generator.bounded(0x800)
                                           : generator.bounded(0x10000)));
        }
        QString back;
        // The result is compared with the text itself and not with toUtf8(), which would replace
        // unpaired surrogates. The seed is fixed, so a reported round can be repeated.
        ASSERT_TRUE(Decodes(Encoded(text), back)) << round;
        ASSERT_EQ(back, text) << round;
    }
}

TEST(PacketText, RefusesWhatTheEncoderNeverWrites)
{
    // The overlong cases sit just under each form's lower bound: C1 BF would give U+007F, E0 9F BF
    // U+07FF and F0 8F BF BF U+FFFF, each of which fits a shorter form. F4 90 80 80 would give
    // U+110000, one past the end. The last case spells D83D DE02, a valid pair that belongs in one
    // four-byte form.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"stray continuation", QByteArray("a\x80z")},
        {"overlong two bytes", QByteArray("\xC1\xBF")},
        {"overlong three bytes", QByteArray("\xE0\x9F\xBF")},
        {"overlong four bytes", QByteArray("\xF0\x8F\xBF\xBF")},
        {"beyond U+10FFFF", QByteArray("\xF4\x90\x80\x80")},
        {"invalid lead", QByteArray("\xFC\x8F\xBF\xBF")},
        {"truncated sequence", QByteArray("abc\xE6\x9D")},
        {"missing continuation", QByteArray("\xE6\x9D"
                                            "a")},
        {"pair as two three-byte forms", QByteArray("\xED\xA0\xBD\xED\xB8\x82")},
    };
    for (const auto& c : cases) {
        QString text;
        EXPECT_FALSE(Decodes(c.bytes, text)) << c.name;
    }
}

// A row's texts are held as the packet writes them: every QString comes back
// exactly, copies and prefixes share one block, and only bytes the packet
// writer could have written are taken from a file.
TEST(CompactText, HoldsEveryStringExactlyAndSharesItsBlock)
{
    const QString loneHigh(1, QChar(0xD800));
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ascii"),
        QStringLiteral("Grüße, 東京, 🙂"),
        QStringLiteral("a") + loneHigh + QStringLiteral("b"),
        QString(1, QChar(0)) + QStringLiteral("nul inside"),
    };
    for (const QString& text : texts) {
        const CompactText compact(text);
        EXPECT_EQ(compact.toString(), text) << qPrintable(text);
        // The two sizes use different units: "Grüße, 東京, 🙂" has 13 UTF-16 units but 21 packet
        // bytes.
        EXPECT_EQ(compact.length(), text.size());
        EXPECT_EQ(compact.byteCount(), Encoded(text).size());
        EXPECT_TRUE(compact == text);
        EXPECT_FALSE(compact == QString(text + QLatin1Char('x')));
        EXPECT_EQ(compact.isAscii(),
                  std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }));
        // QString's own UTF-8, unpaired surrogates as U+FFFD.
        EXPECT_EQ(compact.toUtf8(), text.toUtf8());
        const CompactText copy = compact;
        // An empty text is expected to share nothing, even with its own copy.
        EXPECT_EQ(copy.sharesBlockWith(compact), !text.isEmpty());
    }

    const CompactText whole(QStringLiteral("Grüße aus Köln\r\n"));
    const CompactText caption(QStringLiteral("Grüße"));
    ASSERT_TRUE(caption.isPrefixOf(whole));
    // prefix() counts bytes, not characters: "Grüße" has 5 characters but 7 bytes, and a cut after
    // 5 bytes would split the ß.
    const CompactText shared = whole.prefix(caption.byteCount());
    EXPECT_TRUE(shared.sharesBlockWith(whole));
    EXPECT_EQ(shared, caption);
    EXPECT_EQ(shared.toString(), QStringLiteral("Grüße"));
    EXPECT_FALSE(CompactText(QStringLiteral("Grüße aus Köln!")).isPrefixOf(whole));
    // The block outlives the text it was made for.
    CompactText kept;
    {
        const CompactText gone(QStringLiteral("short-lived text"));
        kept = gone.prefix(5);
    }
    EXPECT_EQ(kept.toString(), QStringLiteral("short"));

    const QByteArray good = QStringLiteral("ok ü 🙂").toUtf8();
    CompactText read;
    ASSERT_TRUE(CompactText::FromPacketText(good.constData(), good.size(), read));
    EXPECT_EQ(read.toString(), QStringLiteral("ok ü 🙂"));
    for (const QByteArray& bad :
         {QByteArray("\xC3"), QByteArray("\xC0\x80"), QByteArray("\xF8\x88\x80\x80\x80"),
          QByteArray("\xED\xA0\x80\xED\xB0\x80")}) {
        CompactText refused;
        EXPECT_FALSE(CompactText::FromPacketText(bad.constData(), bad.size(), refused))
            << bad.toHex().constData();
    }
}

// Texts of a loaded table come out of shared slabs: they stay intact across
// slab edges, outlive the batch that made them and each other, and a long
// one gets a block of its own.
TEST(CompactText, BatchTextsOutliveTheirBatchAndEachOther)
{
    std::vector<CompactText> texts;
    std::vector<QByteArray> expected;
    QRandomGenerator generator(11);
    {
        CompactText::Batch batch;
        for (int i = 0; i < 40000; ++i) {
            // The 41 indices divisible by 997 get at least 70000 bytes, the others at most 299, so
            // long and short texts alternate within one batch.
            const int length =
                i % 997 == 0 ? 70000 + int(generator.bounded(1000)) : int(generator.bounded(300));
            QByteArray bytes(length, char('a' + i % 26));
            // The number tells apart texts with the same fill letter, such as 0 and 26, so a text
            // that reads another's bytes shows up. It replaces three bytes with three, which keeps
            // the length.
            if (length > 3)
                bytes.replace(0, 3, QByteArray::number(i % 1000).rightJustified(3, '0'));
            texts.push_back(batch.make(bytes.constData(), bytes.size()));
            expected.push_back(bytes);
        }
    }
    // Each even text is replaced by a prefix of itself, so the block must survive the assignment
    // that drops the old holder.
    for (std::size_t i = 0; i < texts.size(); i += 2)
        texts[i] = texts[i].prefix(texts[i].byteCount() / 2);
    for (std::size_t i = 1; i < texts.size(); i += 3)
        texts[i].clear();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The cleared texts are tested first because the two loops overlap: index 4 was halved and
        // then cleared, so it must be empty.
        const QByteArray want = i % 3 == 1   ? QByteArray()
                                : i % 2 == 0 ? expected[i].left(expected[i].size() / 2)
                                             : expected[i];
        ASSERT_EQ(texts[i].view().toByteArray(), want) << i;
    }
    // Index 5 was neither halved nor cleared, so the copy must still hold the whole text after the
    // vector has let go of its own.
    const CompactText copied = texts[5];
    texts.clear();
    EXPECT_EQ(copied.view().toByteArray(), expected[5]);
}
