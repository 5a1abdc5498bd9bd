#include <gtest/gtest.h>

#include <stdexcept>

#include "capture/source_application.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

using namespace keepora;

TEST(SourceApplication, NamesTheOwnerOrFallsBackToThisProgram)
{
    qint64 owner = 0;
    FakeProcesses processes;
    FakeWindowSystem windows;
    processes.processes = {{QStringLiteral("/usr/bin/xclip"), 10}};
    const SourceApplication source([&owner] { return owner; }, processes, windows);
    const struct
    {
        qint64 owner;
        bool listAvailable;
        const char* expected;
    } cases[] = {{10, true, "xclip"}, {11, true, "keepora"}, {0, true, "keepora"}, {10, false, "keepora"}};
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
        {"lip", "xclip", true},           // found anywhere in the name
        {"k.epass", "keepass", true},      // a dot matches any character
        {"firefox, xsel", "xsel", true},   // the second entry
        {"firefox", "xclip", false},
        {"\"my tool\"", "my tool", true},  // a quoted entry with a blank
    };
    for (const auto& c : cases) {
        Settings settings;
        settings.store().writeString(QStringLiteral("General Settings"), QStringLiteral("AppsNotToStore"),
                                     QString::fromUtf8(c.list));
        EXPECT_EQ(SourceApplication::IsExcludedApplication(QString::fromUtf8(c.source), settings),
                  c.excluded)
            << c.list << " / " << c.source;
    }
}

TEST(SourceApplication, InvalidPatternIsAnError)
{
    Settings settings;
    settings.setList(keys::AppsNotToStore, {QStringLiteral("xclip"), QStringLiteral("bad[")});
    EXPECT_TRUE(SourceApplication::IsExcludedApplication(QStringLiteral("xclip"), settings));
    EXPECT_THROW(SourceApplication::IsExcludedApplication(QStringLiteral("xsel"), settings),
                 std::runtime_error);
}
