// The main window with scripted desktop services, in a private program folder.
#pragma once

#include "app/main_window.h"
#include "app/program.h"
#include "browse/browse_controller.h"
#include "common/folders.h"
#include "common/scrambler.h"
#include "platform/fake/fake_clipboard.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_global_hotkeys.h"
#include "platform/fake/fake_key_synthesizer.h"
#include "platform/fake/fake_processes.h"
#include "platform/fake/fake_prompts.h"
#include "platform/fake/fake_shell_icons.h"
#include "platform/fake/fake_sound.h"
#include "platform/fake/fake_tray_icon.h"
#include "platform/fake/fake_window_system.h"
#include "platform/file_changes.h"
#include "platform/session.h"
#include "repository/container_file.h"
#include "session/program_session.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "tests/unit/common/qt_print.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keepora::test {

// Program receives plain pointers to the fakes held here, so each Program must be destroyed before
// the fixture. A local variable in the test body or a member of a derived fixture satisfies that,
// since both go before these members do.
class MainWindowTest : public ::testing::Test
{
protected:
    // Must run before any Program exists, because the environment and the program path are read
    // from there on.
    void SetUp() override
    {
        // The secret key must not land in the real home of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
        program = QDir(programDir.path()).filePath(QStringLiteral("keepora"));
    }

    // The program as it runs, on the scripted services, started.
    std::unique_ptr<Program> create()
    {
        // The two nullptr entries are the places of the wake timer and the desktop notifier. The
        // fixture for reminders builds its own Program to fill them.
        auto made = std::make_unique<Program>(
            PlatformServices{&prompts, &clock, &tray, &windows, &session, &icons, &clipboard,
                             &processes, &sound, fileChanges, nullptr, nullptr, &hotKeys, &keys},
            program);
        // The result goes into `created` and the Program is returned whatever it says, so a test
        // has to check `created` itself.
        created = made->window().FormCreate();
        return made;
    }

    // Ends with a slash because callers append file names to it directly.
    QString settingsFolder() const
    {
        return programDir.path() + QStringLiteral("/data/OrvantoSettings/");
    }

    // Reads the file anew on each call, so it shows what was saved and not what a running Program
    // holds in memory.
    SettingsStore savedSettings(const QString& folder) const
    {
        SettingsStore store;
        store.setLines(ReadScrambledText(folder + QStringLiteral("OrvantoSettings.stm")));
        return store;
    }

    // A failed ASSERT_TRUE returns from this helper only; the calling test is marked failed but
    // carries on.
    void writeSettings(const QString& folder, const QStringList& lines)
    {
        QDir().mkpath(folder);
        ASSERT_TRUE(WriteScrambledText(lines, folder + QStringLiteral("OrvantoSettings.stm")));
    }

    QTemporaryDir home;
    QTemporaryDir programDir;
    QString program;
    FakePrompts prompts;
    FakeClock clock;
    FakeTrayIcon tray;
    FakeWindowSystem windows;
    ISession session;
    FakeShellIcons icons;
    FakeClipboard clipboard;
    FakeProcesses processes;
    FakeSoundPlayer sound;
    IFileChangeSource* fileChanges = nullptr; // none: file capture stays off
    FakeGlobalHotKeys hotKeys;
    FakeKeySynthesizer keys;
    // Holds the result of the latest create() only. It starts as Terminate so that a check for
    // Running fails until a start has set it.
    TfrmMain::CreateResult created = TfrmMain::CreateResult::Terminate;
};

} // namespace keepora::test
