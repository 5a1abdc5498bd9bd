#include "common/html_text.h"
#include "tests/unit/common/qt_print.h"

#include <gtest/gtest.h>

using namespace keepora;

// The text a browser gives when it copies the snippet as plain text.
TEST(HtmlText, HtmlToText)
{
    const struct
    {
        QString html;
        QString text;
    } cases[] = {
        {"", ""},
        // White space of the markup collapses to one space, none at a line's ends.
        {"<p>A paragraph that the\r\n   source wraps\n\tover three lines.</p>",
         "A paragraph that the source wraps over three lines."},
        {"<p>Second   paragraph</p>", "Second paragraph"},
        {"a\t\tb", "a b"},
        {"  <p> hi </p>\r\n", "hi"},
        {"<b>bold</b> <i>italic</i>, a <b> b</b> <span> </span> c", "bold italic, a b c"},
        {"<span>a</span><b>b</b><a href=x>c</a>", "abc"}, // inline elements end no line
        // Blocks end lines; a paragraph has a blank line around it; the
        // markup's own line ends between them count for nothing.
        {"<h1>Heading</h1><p>Plain text with a <b>bold</b> word</p><ul>\n <li>one</li>\n "
         "<li>two</li>\n</ul>",
         "Heading\r\n\r\nPlain text with a bold word\r\n\r\none\r\ntwo"},
        {"<p>a</p>\r\n<p>b</p>", "a\r\n\r\nb"},
        {"<DIV>a</DIV><div>b</div >c<h3>d</h3>e", "a\r\nb\r\nc\r\nd\r\ne"},
        {"x<hr>y<hr/>z", "x\r\ny\r\nz"},
        {"<p></p><p>only</p>", "only"},
        {"a<br>b<BR/>c<br />d</br>e", "a\r\nb\r\nc\r\nd\r\ne"},
        {"a<br><br>b", "a\r\n\r\nb"},
        {"<div>a<br></div>b", "a\r\nb"}, // a last <br> in a block adds no empty line
        // Table cells are separated by a tab, rows end lines.
        {"<table>\n <tr>\n  <td> A </td>\n  <td>B</td>\n </tr>\n "
         "<tr><th>C</th><td>D</td></tr>\n</table>after",
         "A\tB\r\nC\tD\r\nafter"},
        {"<table><tr><td>1<table><tr><td>x</td><td>y</td></tr></table></td><td>2</td></tr></table>",
         "1\r\nx\ty\r\n\t2"},
        // <pre> and <textarea> keep their white space; the line end right
        // after the start tag belongs to the markup.
        {"<p>x</p><pre>\n  keep   this\n\tand  <b>this</b>\n</pre>after",
         "x\r\n\r\n  keep   this\r\n\tand  this\r\nafter"},
        {"say <textarea>\na  &lt;b&gt;</textarea>", "say a  <b>"},
        // Character references, in one pass; a non-breaking space is a space
        // that does not collapse.
        {"&quot;q&quot; &apos;a&apos; 1 &lt; 2 &gt; 0 &amp; z", "\"q\" 'a' 1 < 2 > 0 & z"},
        {"&amp;lt;", "&lt;"},
        {"&lt;b&gt;", "<b>"},
        {"a&nbsp;&nbsp;b x<br>&nbsp; y", "a  b x\r\n  y"},
        {"&#233;&#xE9;&#x1F600;&#128; &copy 2024 &unknown; & &#;",
         "\u00e9\u00e9\U0001F600\u20ac \u00a9 2024 &unknown; & &#;"},
        // A "<" that starts no tag is text; so is a ">" after the first tag.
        {"<p>1 < 2 and 3 > 2</p>", "1 < 2 and 3 > 2"},
        // A snippet that begins inside a cut-off tag loses everything up to its ">".
        {"ss=\"x\">Visible", "Visible"},
        {"a>b>c", "c"},
        {"<a title=\"x > y\">link</a>", "link"},
        {"text<b class=\"cut", "text"},
        // What a page does not show.
        {"<html><head><title>T</title><style>p{color:red}</style></head><body>Text</body></html>",
         "Text"},
        {"<!-- note --><script>if (a<b) x();</script><!DOCTYPE html>shown<template>not</template>",
         "shown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlToText(c.html), c.text) << c.html.toStdString();
}

TEST(HtmlText, HtmlCaption)
{
    const QString longText(300, u'x');
    const QString cutAtPair = QString(254, u'y') + QStringLiteral("\U0001F600");
    const struct
    {
        const char* name;
        QStringList lines;
        QString caption;
    } cases[] = {
        {"first line of the body, header and head ignored",
         {"Version:0.9", "SourceURL:https://example.org/", "<html>",
          "<head><title>T</title></head>", "<body>", "<p>First line</p>", "<p>Second</p>",
          "</body></html>"},
         "First line"},
        {"no body", {"Version:0.9", "<html>", "Just &amp; text", "</html>"}, "Just & text"},
        {"a paragraph wrapped in the source",
         {"<html><body>", "<p>A paragraph that", "  the source wraps</p><p>Next</p>",
          "</body></html>"},
         "A paragraph that the source wraps"},
        {"no visible text", {"<html><body><img src=\"a.png\"></body></html>"}, ""},
        {"no html line", {"Version:0.9", "<p>text</p>"}, ""},
        {"document on one line",
         {"Version:0.9", "<!DOCTYPE html><html><body>Hi</body></html>"},
         "Hi"},
        {"cut to 255", {"<html><body>" + longText + "</body></html>"}, longText.left(255)},
        {"no half surrogate pair",
         {"<html><body>" + cutAtPair + "</body></html>"},
         cutAtPair.left(254)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HtmlCaption(c.lines), c.caption) << c.name;
}

TEST(HtmlText, SourceUrlFieldIsTakenFromTheHeaderOnly)
{
    EXPECT_EQ(HtmlSourceUrlField({"Version:0.9", "StartHTML:0000000105",
                                  "SourceURL:https://example.org/page?a=1", "<html>"}),
              "https://example.org/page?a=1");
    EXPECT_EQ(HtmlSourceUrlField({"version:0.9", "sourceurl:file:///tmp/a.html", "<html>"}),
              "file:///tmp/a.html");
    EXPECT_TRUE(HtmlSourceUrlField({"Version:0.9", "StartHTML:0000000105", "<html>"}).isNull());
    EXPECT_TRUE(HtmlSourceUrlField({"Version:0.9", "<html>", "SourceURL:https://x.org"}).isNull());

    const QString empty = HtmlSourceUrlField({"Version:0.9", "SourceURL:", "<html>"});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isNull());
}

TEST(HtmlText, HeaderNumber)
{
    const QStringList lines = {
        "Version:0.9", "StartHTML:0000000105", "endhtml:0000000230", "StartFragment:abc",
        "<html>",      "StartSelection:7"};
    EXPECT_EQ(HtmlHeaderNumber(lines, "starthtml:"), 105);
    EXPECT_EQ(HtmlHeaderNumber(lines, "endhtml:"), 230);
    EXPECT_EQ(HtmlHeaderNumber(lines, "startfragment:"), std::nullopt);
    EXPECT_EQ(HtmlHeaderNumber(lines, "startselection:"), std::nullopt);
    EXPECT_EQ(HtmlHeaderNumber({"<html>"}, "starthtml:"), std::nullopt);
}
