#pragma once

#include "session/program_feature.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace keepora {

class IDesktopEntries;
class IPrompts;
class ISettingsHost;
class ISoundPlayer;
class ProgramSession;
class TfrmSettings;

// The settings dialog as the program opens it (from the tray menu or the
// header's program button), and carrying its result over to the running
// program: the features follow the stored settings through the session's
// settingsClosed(), and what the main window still holds is asked for by
// signal, in the order the effects must happen.
//
// A close waits until the dialog has returned (a busy check) and ends it
// as cancelled (a wait breaker); a close asked for meanwhile runs then,
// and nothing of the dialog is carried over.
class SettingsController : public QObject, public ProgramFeature
{
    Q_OBJECT
public:
    struct Services
    {
        IPrompts& prompts;
        ISoundPlayer& sound;
        // The login entry and the desktop launcher; absent, the dialog
        // leaves both alone.
        IDesktopEntries* desktop = nullptr;
    };
    // `programPath`: the program file's full path, for the login entry and
    // the desktop launcher.
    SettingsController(ProgramSession& session, const Services& services, ISettingsHost& host,
                       const QString& programPath, QObject* parent = nullptr);
    ~SettingsController() override;

    // The "Settings" entry: opens the dialog and carries its result over.
    // While it is open, a second request brings it forward.
    void openDialog();
    // The dialog while it is open.
    QDialog* dialog() const { return dialog_.data(); }

    // What openDialog keeps of the dialog before freeing it.
    struct Outcome
    {
        // -1: an update was started from the dialog.
        int tag = 0;
        bool changedWorkingFolder = false;
        bool changeHotKey = false;
        QString dateFormat;
        QString timeFormat;
    };
    // Carries a result of the dialog (QDialog::Accepted or not) over to the
    // program.
    void apply(int result, const Outcome& outcome);

    // Runs the dialog and returns its result: modal in the program; tests
    // drive the dialog here instead.
    std::function<int(TfrmSettings&)> runDialog;
    // The folder and file choosers the dialog shows; an empty text is a cancel.
    std::function<QString(const QString& caption)> chooseFolder;
    std::function<QString(const QString& caption, const QString& filter)> chooseFile;

signals:
    // OK, first: the "Last Used" display formats the dialog chose, and the
    // main window's taskbar entry and layout follow the stored settings.
    void accepted(const QString& dateFormat, const QString& timeFormat);
    // OK with another working folder chosen: the program switches to it
    // before the features follow the settings.
    void workingFolderChosen();
    // Last, whatever the result: the features have followed the stored
    // settings (ProgramFeature::settingsClosed); what the main window still
    // holds follows now.
    void applied(bool accepted);
    // The program should close: an update was started from the dialog, or
    // a close was asked for while the dialog was open.
    void closeRequested();

private:
    ProgramSession& session_;
    Services services_;
    ISettingsHost& host_;
    QString programPath_;
    // The dialog while it is open; a close waits for it.
    QPointer<QDialog> dialog_;
};

} // namespace keepora
