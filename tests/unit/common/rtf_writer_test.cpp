/*
 * Writes documents as RTF, reads them back with ReadRtf and expects the same text, formats and
 * fonts. The same formatting can be described by different lists of runs, so both the written and
 * the read runs go through Merged before they are compared. Chosen cases come first, then a
 * document with a font table, part of whose output is compared literally, and last random
 * documents from a fixed seed.
 */
#include "common/rtf_writer.h"
#include "tests/unit/common/qt_print.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

// Runs that start where the text changes format, the form ReadRtf gives.
std::vector<RtfDocument::Run> Merged(const std::vector<RtfDocument::Run>& runs, qsizetype size)
{
    // Text before the first run has the default format.
    std::vector<RtfDocument::Run> merged;
    if (size > 0 && (runs.empty() || runs.front().start > 0)) merged.push_back({0, RtfFormat()});
    for (const RtfDocument::Run& run : runs) {
        // A run that starts at the end or later covers no character. Stopping here relies on the
        // runs being sorted by start.
        if (run.start >= size) break;
        // Of two runs with one start the later wins, since the earlier covers nothing. A run that
        // repeats the format before it is dropped: {0, bold}, {4, bold}, {6, plain} over 8
        // characters gives {0, bold}, {6, plain}.
        if (!merged.empty() && merged.back().start == run.start)
            merged.back() = run;
        else if (merged.empty() || !(merged.back().format == run.format))
            merged.push_back(run);
    }
    return merged;
}

} // namespace

TEST(RtfWriter, ReadsBackAsWritten)
{
    RtfFormat bold;
    bold.bold = true;
    RtfFormat red;
    red.colour = 0xffcc0000;
    red.halfPoints = 36;
    red.underline = true;
    RtfFormat black;
    // Black with its top byte set is not 0, so the writer must not treat this run as one without a
    // colour.
    black.colour = 0xff000000;
    black.italic = true;
    const struct
    {
        const char* name;
        QString text;
        std::vector<RtfDocument::Run> runs;
    } cases[] = {
        {"plain", QStringLiteral("one line"), {}},
        {"syntax characters", QStringLiteral("a\\b {c} \\par d"), {{0, RtfFormat()}}},
        {"paragraphs and tabs", QStringLiteral("first\n\tsecond\n\nthird"), {{0, RtfFormat()}}},
        {"beyond ASCII",
         QStringLiteral("Grüße, ελληνικά, 漢字 and 🎉"),
         {{0, RtfFormat()}, {7, bold}}},
        {"formats",
         QStringLiteral("plain bold red black"),
         {{0, RtfFormat()}, {6, bold}, {11, red}, {15, black}}},
        {"a leading stretch without a run", QStringLiteral("lead bold"), {{5, bold}}},
        {"empty", QString(), {}},
    };
    for (const auto& c : cases) {
        // No fonts, and -1 for no default font.
        RtfDocument document{c.text, c.runs, {}, -1};
        const QByteArray rtf = WriteRtf(document);
        // Characters beyond ASCII have to be escaped, so that the bytes mean the same in whatever
        // code page a reader assumes.
        for (const char byte : rtf)
            ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << c.name;
        const RtfDocument read = ReadRtf(rtf);
        EXPECT_EQ(read.text, c.text) << c.name << "\n" << rtf.toStdString();
        // The case "lead bold" has the single run {5, bold}, which becomes {0, default}, {5, bold}
        // here.
        const auto expected = Merged(c.runs, c.text.size());
        const auto got = Merged(read.runs, read.text.size());
        // Stops the test on a mismatch, because the loop indexes both lists with one counter.
        ASSERT_EQ(got.size(), expected.size()) << c.name << "\n" << rtf.toStdString();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, expected[i].start) << c.name << " run " << i;
            EXPECT_TRUE(got[i].format == expected[i].format) << c.name << " run " << i;
        }
    }
}

// The document's own font table goes back, not a font of the writer's choice.
TEST(RtfWriter, WritesTheDocumentsFonts)
{
    RtfDocument document;
    document.text = QStringLiteral("body mono grüße");
    // The numbers are the character set and the pitch: 0, 2 is written as \fcharset0 and \fprq2.
    document.fonts = {{QStringLiteral("URW Bookman"), "froman", 0, 2},
                      {QStringLiteral("Nimbus Mono PS"), "fmodern", 0, 1},
                      {QStringLiteral("Grüße Sans"), "fswiss", 238, 0},
                      {QStringLiteral("Odd; {name}"), "fnil", 0, 0}};
    document.defaultFont = 0;
    RtfFormat mono;
    mono.font = 1;
    RtfFormat accented;
    accented.font = 2;
    accented.bold = true;
    // "mono" starts at 5 and "grüße" at 10; the space between them still belongs to the second
    // run.
    document.runs = {{0, RtfFormat()}, {5, mono}, {10, accented}};
    const QByteArray rtf = WriteRtf(document);
    // Only the header and the first two fonts are compared literally; the other two are checked by
    // reading them back.
    EXPECT_TRUE(rtf.startsWith(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 "
        "URW Bookman;}{\\f1\\fmodern\\fprq1\\fcharset0 Nimbus Mono PS;}"))
        << rtf.constData();
    const RtfDocument read = ReadRtf(rtf);
    EXPECT_EQ(read.text, document.text);
    ASSERT_EQ(read.fonts.size(), document.fonts.size()) << rtf.constData();
    // The last font is left out because its name doesn't come back unchanged: a semicolon ends a
    // name in the font table, so "Odd; {name}" returns as "Odd {name}", while the braces survive.
    for (std::size_t i = 0; i < read.fonts.size() - 1; ++i)
        EXPECT_TRUE(read.fonts[i] == document.fonts[i]) << read.fonts[i].name.toStdString();
    EXPECT_EQ(read.fonts.back().name, QStringLiteral("Odd {name}"));
    EXPECT_EQ(read.defaultFont, 0);
    const auto got = Merged(read.runs, read.text.size());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[1].start == 5 && got[1].format == mono);
    EXPECT_TRUE(got[2].start == 10 && got[2].format == accented);

    // A document without a font table gets none.
    EXPECT_FALSE(WriteRtf(RtfDocument{QStringLiteral("x"), {}, {}, -1}).contains("fonttbl"));
}

TEST(RtfWriter, RandomDocumentsReadBackAsWritten)
{
    QRandomGenerator random(7);
    const char16_t alphabet[] = {u'a',  u'Z', u' ', u'\\', u'{',  u'}', u'\n',
                                 u'\t', u'é', u'ß', u'€',  u'中', u'?', u';'};
    for (int round = 0; round < 300; ++round) {
        RtfDocument document;
        const int length = random.bounded(60);
        for (int i = 0; i < length; ++i)
            document.text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        // Starts grow by 1 to 10 from 0, so no two runs share a start and the text is covered from
        // its first character. An empty text gets no runs.
        for (qsizetype at = 0; at < document.text.size(); at += 1 + random.bounded(10)) {
            RtfFormat f;
            f.bold = random.bounded(2);
            f.italic = random.bounded(2);
            f.underline = random.bounded(2);
            f.colour = random.bounded(3) == 0 ? 0 : 0xff000000u | random.bounded(0x1000000);
            // Either 0 or an even number from 8 to 78, that is 4 to 39 whole points.
            f.halfPoints = random.bounded(3) == 0 ? 0 : 2 * random.bounded(4, 40);
            // Font 0 isn't used: with a defaultFont of 0 it would name the same font as -1, and
            // the formats could then differ without a difference in meaning.
            f.font = random.bounded(2) ? 1 : -1; // another font or the default one
            document.runs.push_back({at, f});
        }
        document.fonts = {{QStringLiteral("Default Font")},
                          {QStringLiteral("Other Font"), "fswiss"}};
        document.defaultFont = random.bounded(2) ? 0 : -1;
        const RtfDocument read = ReadRtf(WriteRtf(document));
        ASSERT_EQ(read.text, document.text) << round;
        const auto expected = Merged(document.runs, document.text.size());
        const auto got = Merged(read.runs, read.text.size());
        ASSERT_EQ(got.size(), expected.size()) << round;
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_TRUE(got[i].start == expected[i].start && got[i].format == expected[i].format)
                << round << " run " << i;
    }
}
