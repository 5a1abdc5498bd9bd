#include "repository/packet_text.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

QByteArray Encoded(const QString& text)
{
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
            const quint32 pick = generator.bounded(4);
            c = QChar(char16_t(pick == 0   ? generator.bounded(0x80)
                               : pick == 1 ? 0xD800 + generator.bounded(0x800)
                                           : generator.bounded(0x10000)));
        }
        QString back;
        ASSERT_TRUE(Decodes(Encoded(text), back)) << round;
        ASSERT_EQ(back, text) << round;
    }
}

TEST(PacketText, RefusesWhatTheEncoderNeverWrites)
{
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
