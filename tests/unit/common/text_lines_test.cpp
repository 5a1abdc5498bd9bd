/*
 * Pins down how text is cut at CR LF, LF or CR, how the pieces are joined again with CR LF, which
 * characters are trimmed from the ends, and where the first line stops. The two line tests run
 * tables of inputs with exact results and stream the input into the failure message, so a new case
 * needs only a new row.
 */
#include "common/text_lines.h"
#include "tests/unit/common/qt_print.h"

#include <gtest/gtest.h>

using namespace keepora;

TEST(TextLines, SplitLinesEndsLinesAtCrLfLfOrCr)
{
    const struct
    {
        QString text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"\r\r\n", {"", ""}}, // CR, then CR LF: two empty lines, not three
        {"a\r\n\r\n", {"a", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text.toStdString();
}

TEST(TextLines, SplitThenJoinEndsEveryLineWithCrLf)
{
    // The last line gets its CR LF even if the input had none, while an empty text stays empty. In
    // "a\n\rb" the LF ends "a" and the lone CR ends an empty line, so three lines come out.
    const struct
    {
        QString text;
        QString joined;
    } cases[] = {
        {"a", "a\r\n"},
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb\r\nc", "a\r\nb\r\nc\r\n"},
        {"a\r\n", "a\r\n"},
        {"", ""},
        {"\n\n", "\r\n\r\n"},
        {"a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        {"a\r\nb", "a\r\nb\r\n"},
        {"a\n\rb", "a\r\n\r\nb\r\n"},
        {"\r", "\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinLinesCrLf(SplitLines(c.text)), c.joined) << c.text.toStdString();
        // The one-pass forms give the same text.
        EXPECT_EQ(WithCrLfLineEnds(c.text), c.joined) << c.text.toStdString();
        // The QString made here is a temporary, so this call passes an rvalue where the one above
        // passes a const lvalue.
        EXPECT_EQ(WithCrLfLineEnds(QString(c.text)), c.joined) << c.text.toStdString();
    }
}

TEST(TextLines, TrimControlRemovesCodesUpTo32OnBothEndsOnly)
{
    EXPECT_EQ(TrimControl(QString::fromUtf8("\t\x01 a \x1f b\r\n\x1f")),
              QString::fromUtf8("a \x1f b"));
    // A non-breaking space is text, not a blank to trim.
    EXPECT_EQ(TrimControl(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));
    EXPECT_EQ(TrimControl(QStringLiteral(" \r\n\t ")), QString());
}

TEST(TextLines, FirstLineStopsAtAnyLineEnd)
{
    EXPECT_EQ(FirstLine("ab\r\ncd"), "ab");
    EXPECT_EQ(FirstLine("ab\rcd"), "ab");
    EXPECT_EQ(FirstLine("\nab"), "");
    EXPECT_EQ(FirstLine("ab"), "ab");
}
