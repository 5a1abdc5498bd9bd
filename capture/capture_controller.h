#pragma once

#include "capture/capture_host.h"
#include "session/program_feature.h"

#include <QObject>
#include <QString>
#include <memory>

class QDropEvent;

namespace keepora {

class ClipboardCapture;
class FileItemBuilder;
class ICaptureWindowHost;
class IClipboard;
class IClock;
class IFileChangeSource;
class IProcesses;
class IPrompts;
class ISession;
class IShellIcons;
class ISoundPlayer;
class IWindowSystem;
class ProgramSession;
class Settings;
class ShellFileFilter;
class TSHChangeNotify;

// Capture: every change of the clipboard runs a capture cycle, and the files
// the user saves in the watched folders (the file watch) and the files and
// folders dropped on the main window become items. It is the capture
// cycle's host: what belongs to the session it answers from the session,
// what only the window can do it passes on to the window.
class CaptureController : public QObject, public ProgramFeature, private ICaptureHost
{
    Q_OBJECT
public:
    struct Services
    {
        IClipboard& clipboard;
        IProcesses& processes;
        IWindowSystem& windows;
        IClock& clock;
        ISoundPlayer& sound;
        IPrompts& prompts;
        const IShellIcons& shellIcons;
        // Absent where file changes cannot be watched: file capture then stays off.
        IFileChangeSource* fileChanges = nullptr;
        // Absent: the end of the desktop session does not stop the watch early.
        ISession* session = nullptr;
    };
    CaptureController(ProgramSession& session, const Services& services, ICaptureWindowHost& window,
                      QObject* parent = nullptr);
    ~CaptureController() override;

    // Set when the program gives an item back on the clipboard, until the
    // cycle that sees that change ends: the cycle keeps nothing of it and
    // counts no use, since the copy back counted its own.
    bool& copyFromWithin() override { return copyFromWithin_; }

    // The close and the end of the settings dialog call leaveClipboard(),
    // stopWatching() and followSettings() at their own steps, which come
    // before the features' closing() and after their settingsClosed().

    // The close: no clipboard change is captured any more.
    void leaveClipboard();

    // File capture: the shell change notifier, absent without a source of
    // file changes.
    TSHChangeNotify* notifier() const { return notifier_; }
    // Starts the notifier over the folders "SelectedFolders" names (the
    // home folder when none). Throws when the system refuses.
    void ExecuteShellWatch();
    // A file created, saved or renamed to `path` becomes an item when the
    // settings take it.
    void CaptureShellFile(const QString& path);
    // The close: the notifier ends its registration.
    void stopWatching();

    // Files and folders dragged onto the main window: the drag is taken when
    // it carries local ones, and each one dropped becomes an item.
    void dragEnter(QDropEvent* event) const;
    void drop(QDropEvent* event);

    // After the settings dialog: the watch starts again over the stored
    // folders (or stays off), and the clipboard reads with the stored limit.
    void followSettings();

    // Joins the clipboard watch, and starts the file watch when it is on
    // (first of the features: right after the start-up's own steps).
    void started() override;

private:
    // ICaptureHost: the session's part here, the window's passed on.
    bool isActive() const override;
    void MarkItemUsed(bool showInList) override;
    void clearLastCopied() override;
    void captureFinished() override;
    void RefreshSidebarLists() override;
    void RefreshPreview() override;
    void FocusFirstRecord() override;
    void EnforceLimits() override;
    bool SaveSettings() override;
    void showStatus(const QString& text) override;
    void bringToFront() override;
    void showAlert(const QString& text, int durationMs) override;
    void closeAlert() override;
    void setBusyCursor(bool busy) override;
    void pause(int ms) override;
    bool closing() const override;

    Settings* settings() const;
    void clipboardChanged();
    void createShellNotifier();
    // Starts the watch when "ShellAsSource" is set; a refusal is told and
    // the program goes on without it.
    void startShellWatch();
    const ShellFileFilter& shellFileFilter();
    void playShellCaptureSound();

    ProgramSession& session_;
    Services services_;
    ICaptureWindowHost& window_;
    bool copyFromWithin_ = false;
    std::unique_ptr<ClipboardCapture> capture_;
    std::unique_ptr<FileItemBuilder> fileItems_;
    TSHChangeNotify* notifier_ = nullptr;
    std::unique_ptr<ShellFileFilter> shellFilter_;
};

} // namespace keepora
