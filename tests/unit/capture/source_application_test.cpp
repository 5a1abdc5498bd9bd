/*
 * Checks how a clipboard owner's process id becomes a program name, and how a list of name
 * patterns decides whether that program is excluded. The naming test runs on fake processes and
 * windows. The exclusion tests fill a Settings object, call the static matcher and, for entries
 * that cannot be used, read back the problems it reports.
 */
#include "capture/source_application.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keepora;

TEST(SourceApplication, NamesTheOwnerOrFallsBackToThisProgram)
{
    qint64 owner = 0;
    FakeProcesses processes;
    FakeWindowSystem windows;
    processes.processes = {{QStringLiteral("/usr/bin/xclip"), 10}};
    // The lambda captures owner by reference, so the loop can change the owner and the process
    // list under one source object.
    const SourceApplication source([&owner] { return owner; }, processes, windows);
    // Only the first row finds a name. Id 11 is not in the list, 0 stands for no owner, and in the
    // last row the list itself cannot be read, so those three fall back to "keepora".
    const struct
    {
        qint64 owner;
        bool listAvailable;
        const char* expected;
    } cases[] = {
        {10, true, "xclip"}, {11, true, "keepora"}, {0, true, "keepora"}, {10, false, "keepora"}};
    for (const auto& c : cases) {
        owner = c.owner;
        processes.available = c.listAvailable;
        EXPECT_EQ(source.SourceApplicationName(), QString::fromLatin1(c.expected)) << c.owner;
    }
}

TEST(SourceApplication, ExclusionsAreCaseInsensitivePatternsOnFileNames)
{
    const struct
    {
        const char* list;
        const char* source;
        bool excluded;
    } cases[] = {
        {"", "xclip", false},
        {"xclip", "xclip", true},
        {"XCLIP", "xclip", true},
        {"/opt/tools/xclip", "xclip", true},
        {"C:\\Tools\\KeePass.exe", "keepass.exe", true},
        {"lip", "xclip", true},          // found anywhere in the name
        {"k.epass", "keepass", true},    // a dot matches any character
        {"firefox, xsel", "xsel", true}, // the second entry
        {"firefox", "xclip", false},
        {"\"my tool\"", "my tool", true}, // a quoted entry with a blank
    };
    for (const auto& c : cases) {
        Settings settings;
        // Stored as raw text, so splitting at commas and removing quotes are tested together with
        // the matching.
        settings.store().writeString(QStringLiteral("General Settings"),
                                     QStringLiteral("AppsNotToStore"), QString::fromUtf8(c.list));
        EXPECT_EQ(SourceApplication::IsExcludedApplication(QString::fromUtf8(c.source), settings),
                  c.excluded)
            << c.list << " / " << c.source;
    }
}

TEST(SourceApplication, AnInvalidEntryMatchesNothingAndIsNamed)
{
    // The entries after a bad one still count; the bad one is named with
    // the compiler's reason and the offset in the entry as written.
    Settings settings;
    settings.setList(
        keys::AppsNotToStore,
        {QStringLiteral("bad["), QStringLiteral("/opt/tools/x(sel"), QStringLiteral("xclip")});
    std::vector<ExclusionEntryProblem> problems;
    EXPECT_TRUE(
        SourceApplication::IsExcludedApplication(QStringLiteral("xclip"), settings, &problems));
    // Emptied so that the count below covers the second call alone.
    problems.clear();
    EXPECT_FALSE(
        SourceApplication::IsExcludedApplication(QStringLiteral("xsel"), settings, &problems));
    // Fatal on a mismatch, because the lines below index both elements.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].entry, QStringLiteral("bad["));
    EXPECT_EQ(problems[0].message, QStringLiteral("missing terminating ] for character class"));
    EXPECT_EQ(problems[0].offset, 4);
    EXPECT_EQ(problems[1].entry, QStringLiteral("/opt/tools/x(sel"));
    // The pattern is just the file name "x(sel", where the error lies at 5; the 11 characters of
    // "/opt/tools/" are added back, giving 16.
    EXPECT_EQ(problems[1].offset, 16);
    EXPECT_EQ(problems[0].describe(),
              QStringLiteral(
                  "\"bad[\" in Apps not to store is not a valid pattern: missing terminating ] "
                  "for character class (at offset 4)"));

    // The check yields a problem or nothing, so false means a usable entry; a blank entry counts
    // as no problem.
    EXPECT_FALSE(ExclusionEntryCheck(QStringLiteral("k.epass")));
    EXPECT_FALSE(ExclusionEntryCheck(QStringLiteral("  ")));
    EXPECT_TRUE(ExclusionEntryCheck(QStringLiteral("C:\\Tools\\a)b.exe")));

    // A pattern too costly to match is reported too, and matches nothing.
    settings.setList(keys::AppsNotToStore, {QStringLiteral("(a+)+$"), QStringLiteral("zzz")});
    problems.clear();
    // The nested repeats can split 40 letters in about 2^39 ways before the "!" rules out a match,
    // so the matcher gives up. That failure has no position in the entry, hence offset -1. The
    // valid "zzz" simply does not match and adds no problem.
    EXPECT_FALSE(
        SourceApplication::IsExcludedApplication(QString(40, u'a') + u'!', settings, &problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].offset, -1);
    EXPECT_TRUE(problems[0].describe().contains(QLatin1String("could not be matched")))
        << problems[0].describe().toStdString();
}
