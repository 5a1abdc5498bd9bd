#include "common/rtf_reader.h"
#include "tests/unit/common/qt_print.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

QByteArray ReadFixture(const QString& name)
{
    QFile file(QStringLiteral(KEEPORA_FIXTURES_DIR "/rtf/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing fixture " << name.toStdString();
        return QByteArray();
    }
    return file.readAll();
}

} // namespace

// Documents written by a word processor; the .txt beside each says what the
// document shows.
TEST(RtfReader, WordProcessorDocuments)
{
    for (const char* name : {"plain", "formatting", "scripts", "table", "list", "heading", "tab",
                             "link", "malformed"}) {
        const QByteArray rtf = ReadFixture(QStringLiteral("%1.rtf").arg(QLatin1String(name)));
        const QString expected =
            QString::fromUtf8(ReadFixture(QStringLiteral("%1.txt").arg(QLatin1String(name))));
        EXPECT_EQ(RtfToPlainText(rtf), expected) << name;
    }
}

TEST(RtfReader, Syntax)
{
    const struct
    {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"control symbols", "{\\rtf1 a\\\\b\\{c\\}d\\~e\\-f\\_g}",
         QStringLiteral("a\\b{c}d\u00A0ef\u2011g")},
        {"delimiters", "{\\rtf1 \\b0bold\\par-x\\tab  two}", "bold\n-x\t two"},
        {"line ends in the source are not text", "{\\rtf1 a\r\nb\\\nc}", "ab\nc"},
        {"symbols as words",
         "{\\rtf1 \\lquote x\\rquote \\ldblquote y\\rdblquote \\emdash \\bullet}",
         QStringLiteral("\u2018x\u2019\u201Cy\u201D\u2014\u2022")},
        {"table", "{\\rtf1 \\trowd a\\cell b\\cell\\row c\\cell d\\cell\\row}", "a\tb\nc\td\n"},
        {"field result only",
         "{\\rtf1 see {\\field{\\*\\fldinst HYPERLINK \"https://a.org\"}{\\fldrslt here}}.}",
         "see here."},
        {"skipped destinations",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0;}{\\info{\\title T}}{\\header H}"
         "{\\footerr F}{\\*\\generator G}{\\stylesheet{\\s0 Normal;}}{\\pict 0a0b}"
         "{\\*\\unknown{a}{b{c}}}Body}",
         "Body"},
        {"binary data may hold braces", "{\\rtf1 a{\\*\\blob\\bin4 {}\\x}b\\bin3 }{}c}", "abc"},
        // A list marker is kept when it shows something, not when it is a
        // heading's empty number with its tab.
        {"list markers",
         "{\\rtf1 {\\listtext\\pard\\plain \\tab}Heading\\par {\\listtext\\pard\\plain "
         "\\u8226\\'95\\tab}Item"
         "\\par{\\pntext\\f1\\'b7\\tab}Old\\par{\\listtext 2.\\tab}Two\\par{\\listtext\\~\\tab}x}",
         QStringLiteral("Heading\n\u2022\tItem\n\u00b7\tOld\n2.\tTwo\nx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.name;
}

TEST(RtfReader, CharacterEncodings)
{
    const struct
    {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"code page 1252 by default", "{\\rtf1\\ansi \\'80\\'93x\\'94\\'e9}",
         QStringLiteral("\u20AC\u201Cx\u201D\u00E9")},
        {"document code page", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}",
         QStringLiteral("\u041F\u0440\u0438")},
        {"font character set",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
         "{\\f1 \\'cf}\\'e9}",
         QStringLiteral("\u041F\u00E9")},
        {"double-byte character half escaped", "{\\rtf1\\ansi\\ansicpg932 \\'83e}",
         QStringLiteral("\u30C6")},
        {"\\u with its fallback skipped", "{\\rtf1 Caf\\u233\\'e9!}", QStringLiteral("Caf\u00E9!")},
        {"negative \\u and a surrogate pair", "{\\rtf1 \\u-10179?\\u-8704?}",
         QStringLiteral("\U0001F600")},
        {"\\uc2", "{\\rtf1\\uc2 \\u20013\\'d6\\'d0x}", QStringLiteral("\u4E2Dx")},
        {"\\uc0", "{\\rtf1\\uc0 \\u233 x}", QStringLiteral("\u00E9x")},
        {"\\uc is scoped by groups", "{\\rtf1 {\\uc2 \\u233 ab}\\u233 cd}",
         QStringLiteral("\u00E9\u00E9d")},
        {"a brace ends the fallback", "{\\rtf1\\uc3 \\u233{x}}", QStringLiteral("\u00E9x")},
        {"control word counts as one fallback character", "{\\rtf1 \\u233\\bullet x}",
         QStringLiteral("\u00E9x")},
        {"lone high surrogate", "{\\rtf1 \\u55357?x}", QStringLiteral("\uFFFDx")},
        {"lone low surrogate", "{\\rtf1 \\u56832?x}", QStringLiteral("\uFFFDx")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.name;
}

// The font table as written, and the font of each stretch of text.
TEST(RtfReader, FontsOfTheDocument)
{
    const RtfDocument heading = ReadRtf(ReadFixture(QStringLiteral("heading.rtf")));
    const auto fontOf = [&](const QString& word) {
        const qsizetype at = heading.text.indexOf(word);
        int font = -2;
        for (const auto& run : heading.runs)
            if (run.start <= at) font = run.format.font;
        const int index = font >= 0 ? font : heading.defaultFont;
        return index >= 0 ? heading.fonts[std::size_t(index)].name : QString();
    };
    EXPECT_EQ(fontOf(QStringLiteral("Quarterly")), QStringLiteral("Nimbus Sans"));
    EXPECT_EQ(fontOf(QStringLiteral("Sales")), QStringLiteral("URW Bookman"));
    EXPECT_EQ(fontOf(QStringLiteral("twelve")), QStringLiteral("Nimbus Mono PS"));
    const auto mono = std::find_if(heading.fonts.begin(), heading.fonts.end(),
                                   [](const RtfFont& f) { return f.name == u"Nimbus Mono PS"; });
    ASSERT_NE(mono, heading.fonts.end());
    EXPECT_TRUE(*mono == (RtfFont{QStringLiteral("Nimbus Mono PS"), "fmodern", 0, 1}));

    // Names in the code page of the font's character set or as \u; an
    // alternative name is no part of the name; a later number replaces an
    // earlier one; \deff names the default.
    const RtfDocument named = ReadRtf("{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fnil\\fcharset128 "
                                      "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}"
                                      "{\\f1\\fswiss Arial{\\*\\falt Helvetica};}\\f2\\froman "
                                      "Gr\\u252?\\'fc\\u223?e;\\f2 Replaced;}"
                                      "a{\\f0 b}{\\f2 c}{\\f7 d}}");
    ASSERT_EQ(named.fonts.size(), 3u);
    EXPECT_EQ(named.fonts[0].name, QStringLiteral("\uff2d\uff33 \u660e\u671d"));
    EXPECT_EQ(named.fonts[0].charset, 128);
    EXPECT_EQ(named.fonts[1].name, QStringLiteral("Arial"));
    EXPECT_EQ(named.fonts[2].name, QStringLiteral("Replaced"));
    EXPECT_EQ(named.defaultFont, 1);
    ASSERT_EQ(named.runs.size(), 4u);
    EXPECT_EQ(named.runs[0].format.font, -1);
    EXPECT_EQ(named.runs[1].format.font, 0);
    EXPECT_EQ(named.runs[2].format.font, 2);
    EXPECT_EQ(named.runs[3].format.font, -1) << "a font the table does not have";
}

TEST(RtfReader, MalformedInputGivesWhatTextItCan)
{
    const struct
    {
        const char* name;
        QByteArray rtf;
        QString text;
    } cases[] = {
        {"empty", "", ""},
        {"unclosed", "{\\rtf1 abc", "abc"},
        {"stray closing braces", "}}}{\\rtf1 abc}}}}", "abc"},
        {"destination word late in the outermost group", "{\\rtf1 abc\\info def}", "abcdef"},
        {"truncated hex", "{\\rtf1 abc\\'4", "abc"},
        {"bad hex", "{\\rtf1 abc\\'4}", "abc"},
        {"\\u without number", "{\\rtf1 abc\\u}", "abc"},
        {"\\u at the end", "{\\rtf1 abc\\u", "abc"},
        {"backslash at the end", "{\\rtf1 abc\\", "abc"},
        {"\\bin beyond the end", "{\\rtf1 ab\\bin999999 cd}", "ab"},
        {"\\bin negative", "{\\rtf1 ab\\bin-5 cd}", "abcd"},
        {"huge \\u", "{\\rtf1 ab\\u99999999999999999 cd}", QStringLiteral("ab\uFFFDd")},
        {"negative \\uc", "{\\rtf1 \\uc-5 \\u233 x}", QStringLiteral("\u00E9x")},
        {"NUL ends the text", QByteArray("{\\rtf1 a\0b}", 10), "a"},
        {"NUL after a backslash", QByteArray("{\\rtf1 a\\\0b}", 11), "a"},
        {"not RTF at all", "plain words", "plain words"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfToPlainText(c.rtf), c.text) << c.name;
}

TEST(RtfReader, DeepNestingNeedsNoCallStack)
{
    const QByteArray open(100000, '{');
    const QByteArray close(100000, '}');
    EXPECT_EQ(RtfToPlainText("{\\rtf1 " + open + "deep" + close + "}"), "deep");
    // Groups past the depth bound are read as text of the deepest kept one,
    // a destination among them included.
    EXPECT_EQ(RtfToPlainText("{\\rtf1 " + open + "{\\*\\x hidden" + close + "shown}"),
              "hiddenshown");
    EXPECT_EQ(RtfToPlainText(open + "unclosed"), "unclosed");
}

TEST(RtfReader, RandomBytesNeverGiveMoreTextThanInput)
{
    // Every piece of output costs at least one input byte, so a runaway reader
    // (or one that reads past the end) shows up as a longer result.
    QRandomGenerator generator(20240601);
    const char alphabet[] = "{}\\'*uc0123456789abfx -\0\xE9";
    for (int round = 0; round < 200; ++round) {
        QByteArray rtf(1000, Qt::Uninitialized);
        for (char& c : rtf)
            c = alphabet[generator.bounded(int(sizeof(alphabet) - 1))];
        EXPECT_LE(RtfToPlainText(rtf).size(), rtf.size());
    }
}

namespace {
// The most memory this process has held, in KiB, since the last reset.
qint64 PeakResidentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}
void ResetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}
} // namespace

// Each "{" once cost a group on the reader's stack: 20 MB of braces took
// hundreds of megabytes. Groups past the depth bound are read as text of the
// deepest kept one, and the text around them is read as before.
TEST(RtfReader, DeepNestingCostsNoMemory)
{
    const qsizetype depth = 10 * 1000 * 1000;
    const QByteArray rtf = "{\\rtf1 before " + QByteArray(depth, '{') + "{\\*\\deep hidden} deep" +
                           QByteArray(depth, '}') + " after{\\*\\skipped not shown} end}";
    ResetPeakResident();
    const qint64 before = PeakResidentKB();
    const QString text = RtfToPlainText(rtf);
    const qint64 grown = PeakResidentKB() - before;
    EXPECT_EQ(text, QStringLiteral("before hidden deep after end"));
    EXPECT_LT(grown, 16 * 1024) << "KiB";

    // Just inside the bound, a destination still hides its text.
    const QByteArray kept =
        "{\\rtf1 " + QByteArray(200, '{') + "{\\*\\x gone}stays" + QByteArray(200, '}') + "}";
    EXPECT_EQ(RtfToPlainText(kept), QStringLiteral("stays"));
}
