/*
 * Tests building an HTML clipboard block, a text header with byte offsets followed by the
 * document, and getting the HTML back out of it. The expected values come from a separate header
 * parser in this file, so a mistake in the builder is not hidden by the same mistake in the
 * reader. Further tests feed the builder other encodings, blank input and a hostile address, and
 * give the reader headers whose offsets cannot be used.
 */
#include "common/html_clipboard_block.h"
#include "common/html_text.h"
#include "common/text_lines.h"
#include "tests/unit/common/qt_print.h"

#include <QRegularExpression>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

// Read back independently of the code under test: every offset must be a
// ten-digit field in the header.
struct Offsets
{
    // -1 marks a field that was not found; ten digits can never produce it.
    qsizetype startHtml = -1;
    qsizetype endHtml = -1;
    qsizetype startFragment = -1;
    qsizetype endFragment = -1;
};

Offsets ReadOffsets(const QByteArray& block)
{
    const QString text = QString::fromUtf8(block);
    const auto field = [&](const char* key) -> qsizetype {
        // In multiline mode "^" and "$" match at line feeds, so the carriage return has to be
        // matched explicitly. A field that is not exactly ten digits, or whose line ends without
        // CR LF, reads as missing.
        const QRegularExpression re(QStringLiteral("^%1:(\\d{10})\r$").arg(QLatin1String(key)),
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = re.match(text);
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    };
    return {field("StartHTML"), field("EndHTML"), field("StartFragment"), field("EndFragment")};
}

QByteArray Slice(const QByteArray& block, qsizetype from, qsizetype to)
{
    // Cuts bytes, not characters, because the offsets count UTF-8 bytes.
    return block.mid(from, to - from);
}

QByteArray Encode(const QString& text, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Each wrapper half is 32 bytes long. A bare fragment therefore starts 32 bytes after StartHTML
// and ends 32 bytes before EndHTML: for the 8 bytes of "<p>x</p>" the document is 72 bytes.
const char* const kWrapStart = "<html><body><!--StartFragment-->";
const char* const kWrapEnd = "<!--EndFragment--></body></html>";

} // namespace

TEST(HtmlClipboardBlock, OffsetsPointAtDocumentAndFragment)
{
    // The three non-ASCII characters take 2, 3 and 4 bytes in UTF-8 but 1, 1 and 2 units in a
    // QString, so offsets counted in QString units would fall 5 short.
    const QByteArray unicodeFragment = "<b>Caf\xC3\xA9</b> \xE4\xB8\xAD \xF0\x9F\x98\x80";
    // Bare fragments get the wrapper, while full documents keep their own markup. The ">" inside
    // the quoted class must not end the body tag, and the line end after the closing html tag is
    // dropped. Existing fragment markers are used as they stand, not added a second time.
    const struct
    {
        const char* name;
        QByteArray html;
        QByteArray document;
        QByteArray fragment;
    } cases[] = {
        {"bare fragment", "<p>Hello <b>world</b></p>",
         QByteArray(kWrapStart) + "<p>Hello <b>world</b></p>" + kWrapEnd,
         "<p>Hello <b>world</b></p>"},
        {"unicode fragment", unicodeFragment, kWrapStart + unicodeFragment + kWrapEnd,
         unicodeFragment},
        {"charset declaration before the fragment",
         "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"><p>x</p>",
         QByteArray(kWrapStart) + "<p>x</p>" + kWrapEnd, "<p>x</p>"},
        {"full document: fragment is the body content, line ends become CR LF",
         "<!DOCTYPE html>\n<html>\n<head><title>t</title></head>\n<body class=\"a>b\">\n"
         "<p>Body</p>\n</body>\n</html>\n",
         "<!DOCTYPE html>\r\n<html>\r\n<head><title>t</title></head>\r\n<body class=\"a>b\">\r\n"
         "<p>Body</p>\r\n</body>\r\n</html>",
         "\r\n<p>Body</p>\r\n"},
        {"full document with fragment markers",
         "<html><body>\r\n<!--StartFragment--><p>x</p><!--EndFragment-->\r\n</body></html>",
         "<html><body>\r\n<!--StartFragment--><p>x</p><!--EndFragment-->\r\n</body></html>",
         "<p>x</p>"},
        {"full document without body", "<HTML LANG=en><p>x</p></HTML>",
         "<HTML LANG=en><p>x</p></HTML>", "<p>x</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray block = BuildHtmlClipboardBlock(c.html, QString());
        const Offsets offsets = ReadOffsets(block);
        EXPECT_TRUE(block.startsWith("Version:0.9\r\nStartHTML:"));
        EXPECT_EQ(block.indexOf("SourceURL:"), -1);
        // The document runs to the last byte, with no terminating NUL counted or appended.
        EXPECT_EQ(offsets.endHtml, block.size());
        EXPECT_EQ(Slice(block, offsets.startHtml, offsets.endHtml), c.document);
        EXPECT_EQ(Slice(block, offsets.startFragment, offsets.endFragment), c.fragment);
        EXPECT_EQ(HtmlFromClipboardBlock(block), c.document);
    }
}

TEST(HtmlClipboardBlock, SourceUrlIsAHeaderLineThatShiftsTheOffsets)
{
    // The accented letter takes two bytes in the header, so the offsets must allow for the encoded
    // length of the address.
    const QString url = QStringLiteral("https://example.org/caf\u00E9?q=1");
    const QByteArray block = BuildHtmlClipboardBlock("<p>x</p>", url);
    const Offsets offsets = ReadOffsets(block);
    EXPECT_EQ(Slice(block, offsets.startFragment, offsets.endFragment), "<p>x</p>");
    EXPECT_EQ(Slice(block, offsets.startHtml, offsets.endHtml),
              QByteArray(kWrapStart) + "<p>x</p>" + kWrapEnd);

    const QStringList lines = SplitLines(QString::fromUtf8(block));
    EXPECT_EQ(HtmlSourceUrlField(lines), url);
    // The keys are passed in lower case although the block spells them "StartHTML:" and
    // "EndHTML:"; the lookup ignores case.
    EXPECT_EQ(HtmlHeaderNumber(lines, "starthtml:"), offsets.startHtml);
    EXPECT_EQ(HtmlHeaderNumber(lines, "endhtml:"), offsets.endHtml);

    // A line break in the address must not end the header early.
    const QByteArray injected =
        BuildHtmlClipboardBlock("<p>x</p>", QStringLiteral("https://a.org/\r\nEndHTML:1"));
    // The CR LF is removed and the rest stays on the one SourceURL line. Otherwise "EndHTML:1"
    // would become a header line of its own and compete with the real offset.
    EXPECT_EQ(HtmlSourceUrlField(SplitLines(QString::fromUtf8(injected))),
              "https://a.org/EndHTML:1");
    EXPECT_EQ(HtmlFromClipboardBlock(injected), QByteArray(kWrapStart) + "<p>x</p>" + kWrapEnd);
}

TEST(HtmlClipboardBlock, AnyEncodingAndTrailingNulGiveTheSameBlock)
{
    const QString html = QStringLiteral("<p>Stra\u00DFe \u4E2D\u6587 \U0001F600</p>");
    // The plain UTF-8 form is the reference. The rows without a byte-order mark also require the
    // byte order to be worked out from the data.
    const QByteArray expected = BuildHtmlClipboardBlock(html.toUtf8(), QString());
    const struct
    {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"UTF-8 with NUL", html.toUtf8() + '\0'},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + html.toUtf8()},
        {"UTF-16LE with BOM", Encode(html, QStringConverter::Utf16LE, true)},
        {"UTF-16BE with BOM", Encode(html, QStringConverter::Utf16BE, true)},
        {"UTF-16LE without BOM, NUL-ended",
         Encode(html, QStringConverter::Utf16LE, false) + QByteArray(2, '\0')},
        {"UTF-16BE without BOM", Encode(html, QStringConverter::Utf16BE, false)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildHtmlClipboardBlock(c.data, QString()), expected) << c.name;
}

TEST(HtmlClipboardBlock, NoTextGivesNoBlock)
{
    // Covers a null array, a lone NUL and pure white space. The address given with them must not
    // be enough to produce a block.
    for (const QByteArray& html : {QByteArray(), QByteArray(1, '\0'), QByteArray(" \r\n\t")})
        EXPECT_TRUE(BuildHtmlClipboardBlock(html, QStringLiteral("https://a.org")).isEmpty());
}

// What the capture stores is the block decoded, re-joined with CR LF and
// trimmed; the offsets must still hold in it.
TEST(HtmlClipboardBlock, OffsetsSurviveTheStoredTextForm)
{
    // Mixes LF, a lone CR and trailing line ends. The builder has to normalise these before it
    // computes the offsets; if it left them, the later re-joining and trimming would change the
    // length and shift the text under the offsets.
    const QByteArray html = "<html>\n<body>\r<p>caf\xC3\xA9</p>\n</body>\n</html>\n\n";
    const QByteArray block = BuildHtmlClipboardBlock(html, QStringLiteral("https://a.org"));
    const QString stored = TrimControl(JoinLinesCrLf(SplitLines(QString::fromUtf8(block))));
    EXPECT_EQ(stored.toUtf8(), block);
}

TEST(HtmlClipboardBlock, HtmlFromClipboardBlockFallsBackToTheTextAfterTheHeader)
{
    // With both offset lines the header takes 13 + 22 + 20 = 55 bytes, and the 14-byte document
    // ends at 69. The "offsets used" row ends at 62 instead, so its shortened result proves that
    // the numbers were followed; the fallback would return the whole document. Offsets 2 to 10
    // would cut a piece out of the version line, so they are rejected.
    const struct
    {
        const char* name;
        QByteArray block;
        QByteArray html;
    } cases[] = {
        {"no offsets", "Version:0.9\r\nSourceURL:https://a.org\r\n<html>x</html>",
         "<html>x</html>"},
        {"end beyond the block",
         "Version:0.9\r\nStartHTML:0000000056\r\nEndHTML:9999999999\r\n<html>x</html>",
         "<html>x</html>"},
        {"start inside the header",
         "Version:0.9\r\nStartHTML:0000000002\r\nEndHTML:0000000010\r\n<html>x</html>",
         "<html>x</html>"},
        {"start after end",
         "Version:0.9\r\nStartHTML:0000000050\r\nEndHTML:0000000049\r\n<html>x</html>",
         "<html>x</html>"},
        {"no header at all", "<p>Version:0.9</p>", "<p>Version:0.9</p>"},
        {"NUL ends the block",
         QByteArray("Version:0.9\r\nStartHTML:0000000055\r\nEndHTML:0000000069\r\n<html>x</html>") +
             QByteArray("\0junk", 5),
         "<html>x</html>"},
        {"offsets used",
         "Version:0.9\r\nStartHTML:0000000055\r\nEndHTML:0000000062\r\n<html>x</html>", "<html>x"},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlFromClipboardBlock(c.block), c.html) << c.name;
}
