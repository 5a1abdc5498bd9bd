/*
 * Runs lists and hotkeys through the functions that turn them into settings text and back, and
 * compares both directions with literals. Comma lists are first written and read back, then read
 * from looser text that the writer would not produce. Checked lists are tested for their
 * length-prefixed form and for the text search made on it. Hotkeys are formatted from the parsed
 * value, so a refused text has to come out as the empty hotkey "++".
 */
#include "qt_printers.h"
#include "settings/setting_keys.h"
#include "settings/value_codecs.h"

#include <gtest/gtest.h>

using namespace keepora;

namespace {
QStringList list(std::initializer_list<const char*> entries)
{
    QStringList out;
    for (const char* e : entries)
        out.append(QString::fromUtf8(e));
    return out;
}
} // namespace

TEST(CommaList, JoinsWithQuotesWhereNeededAndRoundTrips)
{
    const struct
    {
        QStringList entries;
        const char* text;
    } cases[] = {
        {{}, ""},
        {list({"firefox", "gimp"}), "firefox,gimp"},
        {list({"My Folder/", "b"}), "\"My Folder/\",b"},
        {list({"a,b", "c"}), "\"a,b\",c"},
        {list({"say \"hi\""}), "\"say \"\"hi\"\"\""},
        {list({"", "x", ""}), "\"\",x,\"\""},
        {list({"tab\there"}), "\"tab\there\""},
        {list({"Größe", "日本"}), "Größe,日本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinCommaList(c.entries), QString::fromUtf8(c.text)) << c.text;
        // The joined text is split again, so an empty list must come back empty, not as one empty
        // entry.
        EXPECT_EQ(SplitCommaList(JoinCommaList(c.entries)), c.entries) << c.text;
    }
}

TEST(CommaList, ReadsUnquotedBlanksAsSeparators)
{
    const struct
    {
        const char* text;
        QStringList entries;
    } cases[] = {
        {"a b", list({"a", "b"})},
        {"  a ,  b  ", list({"a", "b"})},
        {"a,,b", list({"a", "", "b"})},
        {"a,", list({"a", ""})},
        {"\"x y\" z", list({"x y", "z"})},
        {"\"unterminated", list({"unterminated"})},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommaList(QString::fromUtf8(c.text)), c.entries) << c.text;
}

TEST(CheckedList, RoundTripsAndMatchesTheBuiltInDefault)
{
    EXPECT_EQ(JoinCheckedList({}), QString());
    EXPECT_EQ(JoinCheckedList(list({".txt", "/home/a b/"})),
              QStringLiteral(";4:.txt10:/home/a b/"));
    // "12:34" and "x9:y" look like length prefixes inside an entry; the stored length must decide
    // where an entry ends, not the next colon.
    const QStringList tricky = list({"12:34", ";", "", "x9:y", "ü😀"});
    EXPECT_EQ(SplitCheckedList(JoinCheckedList(tricky)), tricky);
    // 99 is more than the five characters left, so that entry is dropped while "abc" before it
    // stays.
    EXPECT_EQ(SplitCheckedList(QStringLiteral(";3:abc99:short")), list({"abc"}));
    EXPECT_EQ(SplitCheckedList(QStringLiteral("no mark")), QStringList());

    EXPECT_EQ(BuiltInExtensions().size(), 41);
    EXPECT_EQ(JoinCheckedList(BuiltInExtensions()), QLatin1String(kBuiltInExtensionsCheckedList));
}

TEST(CheckedList, IsTickedSearchesForColonAndEntry)
{
    // The text is ";4:.cpp4:.TXT", so ".c" is found as the start of ".cpp".
    const QString text = JoinCheckedList(list({".cpp", ".TXT"}));
    EXPECT_TRUE(IsTicked(text, QStringLiteral(".cpp")));
    EXPECT_FALSE(IsTicked(text, QStringLiteral(".txt"))); // case-sensitive
    EXPECT_FALSE(IsTicked(text, QStringLiteral(".h")));
    EXPECT_TRUE(IsTicked(text, QStringLiteral(".c"))); // a plain substring test, as readers expect
    EXPECT_FALSE(IsTicked(QString(), QStringLiteral(".cpp")));
}

// A text with one bad part loses all of it: "CTRL+ALT+F13" does not keep its modifiers.
TEST(HotKeyValue, ParsesFormatsAndRejectsOtherForms)
{
    const struct
    {
        const char* text;
        HotKeyValue value;
        const char* formatted;
    } cases[] = {
        {"++", {}, "++"},
        {"CTRL+ALT+V", {"CTRL", "ALT", "V"}, "CTRL+ALT+V"},
        {"ctrl++f12", {"CTRL", "", "F12"}, "CTRL++F12"},
        {"+SHIFT+0", {"", "SHIFT", "0"}, "+SHIFT+0"},
        {"CTRL+ALT+F13", {}, "++"},
        {"WIN+ALT+A", {}, "++"},
        {"CTRL+V", {}, "++"},
        {"CTRL+ALT+AB", {}, "++"},
        {"", {}, "++"},
    };
    for (const auto& c : cases) {
        const HotKeyValue parsed = ParseHotKey(QString::fromUtf8(c.text));
        EXPECT_EQ(parsed, c.value) << c.text;
        EXPECT_EQ(FormatHotKey(parsed), QString::fromUtf8(c.formatted)) << c.text;
    }
    EXPECT_TRUE(ParseHotKey(QStringLiteral("++")).isNone());
}
