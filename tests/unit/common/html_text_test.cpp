#include "common/html_text.h"
#include "tests/unit/common/qt_print.h"

#include <gtest/gtest.h>

using namespace keepora;

TEST(HtmlText, HtmlToText)
{
    const struct
    {
        QString html;
        QString text;
    } cases[] = {
        {"", ""},
        {"a<br>b<br/>c<br />d", "a\r\nb\r\nc\r\nd"},
        {"a<BR>b", "ab"}, // only the lower-case spellings are line breaks
        {"<p class=\"x\">Hello <b>world</b></p>", "Hello world"},
        {"&quot;q&quot; &apos;a&apos; 1 &lt; 2 &gt; 0 &amp; z", "\"q\" 'a' 1 < 2 > 0 & z"},
        {"&amp;lt;", "&lt;"},            // one pass in the fixed order
        {"&lt;b&gt;", "<b>"},            // entities are decoded after the tags are gone
        {"ss=\"x\">Visible", "Visible"}, // the fragment began inside a tag
        {"a>b>c", "c"},
        {"\t\t<td>x</td>\tend", "x\tend"}, // markup indentation goes, text tabs stay
        {"a\t\tb", "a\tb"},
        {"  <p> hi </p>\r\n", "hi"},
        // A browser's fragment has no line breaks between its blocks.
        {"<h1>Clipboard Heading</h1><p>Plain text with a <b>bold</b> word</p><ul><li>one</li>"
         "<li>two</li></ul>",
         "Clipboard Heading\r\nPlain text with a bold word\r\none\r\ntwo"},
        {"<DIV>a</DIV><div>b</div >c", "a\r\nb\r\nc"},
        {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>after", "12\r\n3\r\nafter"},
        {"x<hr>y<hr/>z", "x\r\ny\r\nz"},
        {"<p>a</p>\r\n<p>b</p>", "a\r\n\r\nb"}, // the markup's own line break is kept
        {"<blockquote>q</blockquote><pre>p</pre>end", "q\r\np\r\nend"},
        {"<span>a</span><b>b</b><a href=x>c</a>", "abc"}, // inline elements end no line
        {"<p></p><p>only</p>", "only"},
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
