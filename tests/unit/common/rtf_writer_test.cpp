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
    if (size > 0 && (runs.empty() || runs.front().start > 0))
        merged.push_back({0, RtfFormat()});
    for (const RtfDocument::Run& run : runs) {
        if (run.start >= size)
            break;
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
        {"beyond ASCII", QStringLiteral("Grüße, ελληνικά, 漢字 and 🎉"), {{0, RtfFormat()}, {7, bold}}},
        {"formats", QStringLiteral("plain bold red black"),
         {{0, RtfFormat()}, {6, bold}, {11, red}, {15, black}}},
        {"a leading stretch without a run", QStringLiteral("lead bold"), {{5, bold}}},
        {"empty", QString(), {}},
    };
    for (const auto& c : cases) {
        RtfDocument document{c.text, c.runs};
        const QByteArray rtf = WriteRtf(document);
        for (const char byte : rtf)
            ASSERT_LT(static_cast<unsigned char>(byte), 0x80) << c.name;
        const RtfDocument read = ReadRtf(rtf);
        EXPECT_EQ(read.text, c.text) << c.name << "\n" << rtf.toStdString();
        const auto expected = Merged(c.runs, c.text.size());
        const auto got = Merged(read.runs, read.text.size());
        ASSERT_EQ(got.size(), expected.size()) << c.name << "\n" << rtf.toStdString();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, expected[i].start) << c.name << " run " << i;
            EXPECT_TRUE(got[i].format == expected[i].format) << c.name << " run " << i;
        }
    }
}

TEST(RtfWriter, RandomDocumentsReadBackAsWritten)
{
    QRandomGenerator random(7);
    const char16_t alphabet[] = {u'a', u'Z', u' ', u'\\', u'{', u'}', u'\n', u'\t', u'é', u'ß', u'€', u'中',
                                 u'?', u';'};
    for (int round = 0; round < 300; ++round) {
        RtfDocument document;
        const int length = random.bounded(60);
        for (int i = 0; i < length; ++i)
            document.text += QChar(alphabet[random.bounded(int(std::size(alphabet)))]);
        for (qsizetype at = 0; at < document.text.size(); at += 1 + random.bounded(10)) {
            RtfFormat f;
            f.bold = random.bounded(2);
            f.italic = random.bounded(2);
            f.underline = random.bounded(2);
            f.colour = random.bounded(3) == 0 ? 0 : 0xff000000u | random.bounded(0x1000000);
            f.halfPoints = random.bounded(3) == 0 ? 0 : 2 * random.bounded(4, 40);
            document.runs.push_back({at, f});
        }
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
