// The settings dialog over a private program folder, with scripted prompts,
// sound and file choosers, and real desktop entries in private folders.
#pragma once

#include "common/folders.h"
#include "platform/fake/fake_prompts.h"
#include "platform/fake/fake_sound.h"
#include "platform/linux/xdg_desktop_entries.h"
#include "settings/dialog/check_list.h"
#include "settings/dialog/settings_dialog.h"
#include "settings/dialog/settings_pages.h"
#include "settings/secret_protector.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "tests/unit/common/qt_print.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace keepora::test {

// A test prepares files and settings first, then calls open(), works the controls, presses OK and
// reads the result through saved(). Dialogs opened in one test share the same settings object, so
// a later one starts from what an earlier OK left there.
class SettingsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folders = Folders::fromProgramFolder(root.path() + QStringLiteral("/program/"));
        for (const QString& folder :
             {folders.settingsFolder, folders.tempFolder, folders.versionsFolder})
            QDir().mkpath(folder);
        QDir().mkpath(root.path() + QStringLiteral("/desktop"));
        // The protector comes before the settings, which are given its pointer.
        protector =
            std::make_unique<SecretProtector>(root.path() + QStringLiteral("/key/secret.key"));
        settings = std::make_unique<Settings>(protector.get());
        desktop = std::make_unique<XdgDesktopEntries>(root.path() + QStringLiteral("/autostart"),
                                                      root.path() + QStringLiteral("/desktop"));
        programPath = folders.programFolder + QStringLiteral("keepora");
    }

    // Writes the settings file the dialog then loads (as the program does:
    // the store is the file's content).
    void writeSettings(const QStringList& lines)
    {
        // File and store get the same lines, so a test can check that a refused OK or a Cancel
        // changed neither.
        ASSERT_TRUE(WriteScrambledText(lines, settingsFile()));
        settings->store().setLines(lines);
    }

    QString settingsFile() const
    {
        return folders.settingsFolder + QLatin1String(kSettingsFileName);
    }

    QByteArray fileBytes() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The saved file, read back as the program reads it.
    Settings saved() const
    {
        // A fresh object filled from the file shows what was really written, not what the dialog's
        // store holds. It shares the protector so that a protected password can be read back.
        Settings result(protector.get());
        result.store().setLines(ReadScrambledText(settingsFile()));
        return result;
    }

    std::unique_ptr<TfrmSettings> open()
    {
        SettingsDialogServices services;
        services.settings = settings.get();
        services.prompts = &prompts;
        services.sound = &sound;
        services.desktop = desktop.get();
        services.folders = folders;
        services.programPath = programPath;
        // The choosers take answers from the front of the lists and give an empty path when none
        // is left. They look at the fixture when called, so a test may fill the lists after
        // open().
        services.chooseFolder = [this](const QString&) {
            return chosenFolders.isEmpty() ? QString() : chosenFolders.takeFirst();
        };
        services.chooseFile = [this](const QString&, const QString&) {
            return chosenFiles.isEmpty() ? QString() : chosenFiles.takeFirst();
        };
        services.hotKeyAvailable = [this](const QString& text) {
            return !takenHotKeys.contains(text);
        };
        services.applyAero = [this](bool on) { aeroApplied.append(on); };
        services.sslAvailable = [this] { return sslAvailable; };
        return std::make_unique<TfrmSettings>(services);
    }

    // Presses OK: true when the dialog closed with OK.
    static bool pressOk(TfrmSettings& dialog)
    {
        dialog.btnOKClick();
        return dialog.result() == QDialog::Accepted;
    }

    // Members are destroyed in reverse order, so the folder on disk outlives the objects declared
    // below it, and the settings go before the protector they point to.
    QTemporaryDir root;
    Folders folders;
    std::unique_ptr<SecretProtector> protector;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<XdgDesktopEntries> desktop;
    QString programPath;
    FakePrompts prompts;
    FakeSoundPlayer sound;
    QStringList chosenFolders;
    QStringList chosenFiles;
    QStringList takenHotKeys;
    // Gets one entry for each call, so a test can tell no call from a call with false.
    QList<bool> aeroApplied;
    bool sslAvailable = true;
};

} // namespace keepora::test
