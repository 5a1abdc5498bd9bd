/*
 * Feeds lines or single values into a SettingsStore and checks what its readers and lines() give
 * back. setLines parses the text of a file into sections and keys, the write methods change or
 * append entries, and lines() turns the result into text that setLines can read again. Names are
 * compared without case throughout, but the spelling that came first is the one written out.
 */
#include "qt_printers.h"
#include "settings/settings_store.h"

#include <gtest/gtest.h>

using namespace keepora;

namespace {
const QString kGs = QStringLiteral("General Settings");

SettingsStore storeOf(const QStringList& lines)
{
    SettingsStore store;
    store.setLines(lines);
    return store;
}
} // namespace

TEST(SettingsStore, ReadLayoutTrimsSkipsAndSplitsAtFirstEquals)
{
    // A line before the first section has nowhere to go and is dropped, as are the comment and the
    // blank line. The first "=" alone splits, so the key Formula has the value "a=b=c".
    const SettingsStore store = storeOf({
        QStringLiteral("orphan=ignored before any section"),
        QStringLiteral("  [ General Settings ]  "),
        QStringLiteral("   UserName   =   Ann Lee   "),
        QStringLiteral("; a comment=not a key"),
        QString(),
        QStringLiteral("Formula=a=b=c"),
        QStringLiteral("NoEquals"),
        QStringLiteral("Empty="),
    });
    EXPECT_EQ(store.sections(), QStringList{kGs});
    EXPECT_EQ(store.keys(kGs), (QStringList{QStringLiteral("UserName"), QStringLiteral("Formula"),
                                            QStringLiteral("NoEquals"), QStringLiteral("Empty")}));
    EXPECT_EQ(store.readString(kGs, QStringLiteral("UserName"), {}), QStringLiteral("Ann Lee"));
    EXPECT_EQ(store.readString(kGs, QStringLiteral("Formula"), {}), QStringLiteral("a=b=c"));
    EXPECT_TRUE(store.valueExists(kGs, QStringLiteral("NoEquals")));
    // The default "d" is for a missing key. This one exists, so its value is empty.
    EXPECT_EQ(store.readString(kGs, QStringLiteral("NoEquals"), QStringLiteral("d")), QString());
    EXPECT_FALSE(store.valueExists(kGs, QStringLiteral("orphan")));
    // Written back as read: a line without "=" stays without one.
    EXPECT_EQ(store.lines(),
              (QStringList{QStringLiteral("[General Settings]"), QStringLiteral("UserName=Ann Lee"),
                           QStringLiteral("Formula=a=b=c"), QStringLiteral("NoEquals"),
                           QStringLiteral("Empty="), QString()}));
}

TEST(SettingsStore, NamesMatchWithoutCaseAndNewOnesAppendInWriteOrder)
{
    SettingsStore store;
    store.writeString(QStringLiteral("Email"), QStringLiteral("Email"), QStringLiteral("a@b.c"));
    // Finds the entry written before: the value changes, while the spelling "Email" stays for both
    // section and key.
    store.writeString(QStringLiteral("EMAIL"), QStringLiteral("email"), QStringLiteral("x@y.z"));
    store.writeInteger(QStringLiteral("Application Position"), QStringLiteral("Width"), 800);
    // Goes to the end of the Email section, although another section has been added since.
    store.writeBool(QStringLiteral("email"), QStringLiteral("SSL"), true);
    EXPECT_EQ(store.readString(QStringLiteral("eMail"), QStringLiteral("EMAIL"), {}),
              QStringLiteral("x@y.z"));
    EXPECT_EQ(store.lines(), (QStringList{QStringLiteral("[Email]"), QStringLiteral("Email=x@y.z"),
                                          QStringLiteral("SSL=1"), QString(),
                                          QStringLiteral("[Application Position]"),
                                          QStringLiteral("Width=800"), QString()}));
    store.eraseKey(QStringLiteral("EMAIL"), QStringLiteral("EMAIL"));
    EXPECT_FALSE(store.valueExists(QStringLiteral("Email"), QStringLiteral("Email")));
    // Erasing one key leaves its neighbour in the section alone.
    EXPECT_TRUE(store.readBool(QStringLiteral("Email"), QStringLiteral("ssl"), false));
}

TEST(SettingsStore, IntegersAndBooleansFallBackToTheDefaultOnlyWhenNotANumber)
{
    // Hexadecimal may use all 32 bits, so 0xFFFFFFFF is read as -1, while 0x100000000 needs 33 and
    // gives the default. Decimal has to fit an int: 2147483648 is one too many. The last case is
    // an Arabic digit one; digits outside ASCII do not count. A stored number other than 0 is
    // true.
    const struct
    {
        const char* stored;
        int asInteger; // with default 7
        bool asBool;   // with default false
    } cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"2", 2, true},
        {"-15", -15, true},
        {"+3", 3, true},
        {"0x1F", 31, true},
        {"0XfF", 255, true},
        {"0xFFFFFFFF", -1, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", -2147483647 - 1, true},
        {"yes", 7, false},
        {"", 7, false},
        {"12abc", 7, false},
        {"0x", 7, false},
        {"1.5", 7, false},
        {"2147483648", 7, false},
        {"0x100000000", 7, false},
        {"- 1", 7, false},
        {"١", 7, false},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.writeString(kGs, QStringLiteral("K"), QString::fromUtf8(c.stored));
        EXPECT_EQ(store.readInteger(kGs, QStringLiteral("K"), 7), c.asInteger) << c.stored;
        EXPECT_EQ(store.readBool(kGs, QStringLiteral("K"), false), c.asBool) << c.stored;
    }
    SettingsStore store;
    store.writeString(kGs, QStringLiteral("K"), QStringLiteral("yes"));
    EXPECT_TRUE(store.readBool(kGs, QStringLiteral("K"), true)); // "yes" is the default, either way
}

TEST(SettingsStore, LineBreaksInWrittenTextCannotForgeLines)
{
    SettingsStore store;
    // Each CR and each LF becomes one space, so "\r\n" leaves two and "\n" one. Kept as they are,
    // they would make an Email section with a password when the lines are read again.
    store.writeString(kGs, QStringLiteral("Groups"), QStringLiteral("a\r\n[Email]\nPass=x"));
    SettingsStore reread;
    reread.setLines(store.lines());
    EXPECT_EQ(reread.sections(), QStringList{kGs});
    EXPECT_EQ(reread.readString(kGs, QStringLiteral("Groups"), {}),
              QStringLiteral("a  [Email] Pass=x"));
}

TEST(SettingsStore, RepeatedSectionsMergeAndRepeatedKeysKeepBothLines)
{
    // "[a]" continues section A, so j lands there and B stays empty.
    SettingsStore store =
        storeOf({QStringLiteral("[A]"), QStringLiteral("k=1"), QStringLiteral("k=2"),
                 QStringLiteral("[B]"), QStringLiteral("[a]"), QStringLiteral("j=3")});
    EXPECT_EQ(store.sections(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    // With k=1 and k=2 both present, the first line is the one read.
    EXPECT_EQ(store.readInteger(QStringLiteral("A"), QStringLiteral("K"), 0), 1);
    EXPECT_EQ(store.readInteger(QStringLiteral("A"), QStringLiteral("j"), 0), 3);
    // Changes a value without tidying up: both k lines are still there afterwards.
    store.writeInteger(QStringLiteral("A"), QStringLiteral("k"), 9);
    EXPECT_EQ(store.keys(QStringLiteral("A")),
              (QStringList{QStringLiteral("k"), QStringLiteral("k"), QStringLiteral("j")}));
    // Has to remove both lines; if it took the first alone, the second would come to light as the
    // value.
    store.eraseKey(QStringLiteral("A"), QStringLiteral("K"));
    EXPECT_FALSE(store.valueExists(QStringLiteral("A"), QStringLiteral("k")));
    EXPECT_EQ(store.readInteger(QStringLiteral("A"), QStringLiteral("j"), 0), 3);
}
