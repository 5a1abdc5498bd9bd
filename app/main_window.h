#pragma once

#include "app/platform_services.h"
#include "capture/capture_host.h"
#include "filewatch/shell_file_filter.h"
#include "quick/quick_access_host.h"
#include "repository/icon_list.h"
#include "repository/item_table.h"
#include "session/program_session.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QCheckBox;
class QDialog;
class QEventLoop;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;

namespace keepora {

class AlertWindow;
class BrowseController;
class QuickMenu;
class TfrmSideBar;
class ClipboardCapture;
class FileItemBuilder;
class Settings;
class SecretProtector;
class TSHChangeNotify;
class TfrmSettings;
class SingleInstance;
class SchedulerStorage;
class ReminderChecker;
class ReminderWindow;
class TfrmCalendar;
class ProgramSession;

// The main window: owns the item table, the settings, the tray icon and every
// secondary window, and runs the program's start-up and close sequences.
class TfrmMain : public QMainWindow, public ICaptureHost, public IQuickAccessHost
{
    Q_OBJECT
public:
    // `Closed`: the session ended during the start-up and the program has
    // already closed; it ends without error.
    enum class CreateResult
    {
        Running,
        SelfUpdate,
        Terminate,
        Closed
    };

    // `browse` made the browsing widgets the window places.
    TfrmMain(ProgramSession& session, const PlatformServices& services, BrowseController& browse,
             const QString& programFilePath, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The start-up sequence. `Terminate` means the program must end now (the
    // user has been told why).
    CreateResult FormCreate();

    // Fields, in the order the rest of the program knows them.
    bool CopyFromWithin = false;
    bool VersionChecked = false;
    qint32 UpdateRetries = 0;
    QPointer<QWidget> frmCal;
    QPointer<QWidget> frmWiz;
    QString CF_HTML;
    QString CF_RTF;
    bool fCloseForUpdate = false;
    bool firstTimeActivate = true;
    QPointer<QWidget> frmEmailer;
    QPointer<QWidget> frmImageSlider;

    // Absent after FormClose; every user must cope with that.
    Settings* settings() const;

    void OpenWorkingFolder(bool reload);
    void LoadIconList();
    void SetAero(bool aEnable);

    // The program's button in the header opens this menu (the tray's).
    void setApplicationMenu(QMenu* menu);

    QCheckBox* cbActive = nullptr;
    QLabel* cxLabel1 = nullptr;
    QListWidget* lvSelected = nullptr;
    QSplitter* mainSplitter = nullptr;
    QWidget* Panel1 = nullptr;
    QSplitter* leftSplitter = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    AlertWindow* awProcessing = nullptr;

    ClipboardCapture* capture() const { return capture_.get(); }

    // File capture: the shell change notifier and what it reports.
    TSHChangeNotify* cn = nullptr;
    void cnCreate(TSHChangeNotify* sender, quint32 flags, const QString& path1);
    void cnUpdateItem(TSHChangeNotify* sender, quint32 flags, const QString& path1);
    void cnRenameItem(TSHChangeNotify* sender, quint32 flags, const QString& path1,
                      const QString& path2);
    void CaptureShellFile(const QString& path);
    // Starts the notifier over the folders "SelectedFolders" names (the
    // home folder when none). Throws when the system refuses.
    void ExecuteShellWatch();

    // The capture cycle's view of the window.
    bool isActive() const override;
    bool& copyFromWithin() override { return CopyFromWithin; }
    void MarkItemUsed(bool showInList) override;
    void clearLastCopied() override;
    void captureFinished() override;
    void RefreshSidebarLists() override;
    void RefreshPreview() override;
    void FocusFirstRecord() override;
    void EnforceLimits() override;
    bool SaveSettings() override;
    void showStatus(const QString& text) override;
    void showAlert(const QString& text, int durationMs) override;
    void closeAlert() override;
    void setBusyCursor(bool busy) override;
    void pause(int ms) override;
    bool closing() const override;
    void bringToFront() override;

    // A grid view took the main area again: the views shown in its place
    // (the calendar) give way.
    void freeOtherViews();
    // "Open/Edit": opens the item with the desktop's program, or edits a text
    // item in the preview; "Save changes" writes the edit.
    void OpenContent();
    void SaveEditedContent();
    // How the desktop opens a file or address (xdg-open underneath).
    std::function<bool(const QUrl&)> openWithDesktop;

    // Item actions.
    // The quick-access mark: 1 while the quick menu or the sidebar copies.
    int CopyToClipboardTag = 0;
    // Puts the current item on the clipboard. `fromAddImage`: the item just
    // added is current, no focused row is needed. True when the item went
    // on the clipboard.
    bool dxNavBar1CopyClipboardClick(bool fromAddImage);
    // The lower-cased file name of the program the user works in.
    QString ForegroundProcessName() const;
    void dxNavBar1DeleteClick();
    void SetProtected(bool value);
    void SetFavorite(bool value);
    // `newGroup`: the name was just typed for "New Group" and joins the list.
    void AssignGroup(const QString& name, bool newGroup);
    void NewGroupClick();
    void SaveGroupLists();
    // Fills and enables the item menu for the current selection.
    void pmGridPopup();
    // The item menu, filled, at `at` (global).
    void showItemMenu(const QPoint& at);
    QMenu* pmGrid = nullptr;
    QAction* CopyToClipboard1 = nullptr;
    QAction* OpenEditContent1 = nullptr;
    QAction* DeleteSelected1 = nullptr;
    QAction* SetReminder1 = nullptr;
    QAction* ShareOnFacebook1 = nullptr;
    QMenu* Versions1 = nullptr;
    QMenu* SetGroupName1 = nullptr;
    QAction* Protect1 = nullptr;
    QAction* Unprotect1 = nullptr;
    QAction* Favorite1 = nullptr;
    QAction* Unfavorite1 = nullptr;

    // Reminders and the Logbook.
    static constexpr int UM_EDIT_REMINDER = 0x0404;
    // The item menu's "Set/Cancel A Reminder": a click on the focused row's
    // Reminder cell.
    void SetAsReminder1Click();
    // UM_EDIT_REMINDER: the Reminder cell of the row with `id` was clicked
    // while it read `cellValue`.
    void umEditReminder(qint32 id, int cellValue);
    // Asks when to remind, proposing `proposed`; nothing when cancelled. The
    // reminder dialog by default; tests script it.
    std::function<std::optional<QDateTime>(const QDateTime& proposed)> askReminderTime;
    // The item table seen as a scheduler; lives as long as the window.
    SchedulerStorage* sdbsCalendar() const { return storage_.get(); }
    ReminderWindow* reminderWindow() const;
    // Dismiss: the reminder is cancelled (WithReminder 0, the date kept).
    // Snooze: it is set again `minutes` from now. Both are saved at once.
    void DismissReminders(const QList<qint32>& ids);
    void SnoozeReminders(const QList<qint32>& ids, int minutes);
    void dxNavBar1LogbookClick();
    TfrmCalendar* calendar() const;
    void OpenFileFolder1Click(const QString& caption);
    // Quick access's view of the window.
    bool focusItem(qint32 id, bool endEdit) override;
    bool copyCurrentItem() override;
    void openCurrentItem() override;
    void refreshPreview() override;
    // Whether the hotkey a text describes is free; set where quick access is made.
    std::function<bool(const QString& hotKeyText)> hotKeyAvailable;

    // Settings: the dialog, and carrying its result over to the program.
    void Settings1Click();
    // What Settings1Click keeps of the dialog before freeing it.
    struct SettingsOutcome
    {
        int tag = 0;
        bool changedWorkingFolder = false;
        bool changeHotKey = false;
        QString dateFormat;
        QString timeFormat;
    };
    void ApplySettings(int result, const SettingsOutcome& outcome);
    // Runs the dialog and returns its result: modal in the program; tests
    // drive the dialog here instead.
    std::function<int(TfrmSettings&)> runSettingsDialog;
    // The folder and file choosers the dialog shows.
    std::function<QString(const QString& caption)> chooseFolder;
    std::function<QString(const QString& caption, const QString& filter)> chooseFile;
    // The program's button in the header; it opens the tray menu.
    QToolButton* applicationButton = nullptr;

    void ShowKeeporaWindow1Click();
    void minimizeApplication();
    void Exit1Click();
    void Timer2Timer();
    void ApplicationEvents1Minimize();
    void QueryEndSession();
    void EndSession();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildWindow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    bool closeProgram();
    void placeHeaderControls();
    void createSettings();
    void onClipboardChanged();
    void runStartupStep(const std::function<void()>& step);
    void adoptOrphanedContent();
    void connectActions();
    void buildItemMenu();
    void fillVersions(bool oneItemRow);
    QStringList groupList() const;
    void groupTyped(const QString& name);
    void toggleProtected(qint32 id);
    void toggleFavorite(qint32 id);
    void applyLayoutSetting();
    void postItemEdit(qint32 id, int column, const QString& value);
    // The left panel's last width that kept to its rule.
    int leftPanelWidth_ = 0;
    void buildReminders();
    void startReminders();
    void remindersDue(const QList<qint32>& ids);
    void refreshReminderWindow();
    void openReminderItem(qint32 id);
    void calendarFocusItem(qint32 id);
    void calendarAfterDeletion();
    std::optional<QDateTime> runReminderDialog(const QDateTime& proposed);
    void checkSecretKey();
    void buildSettingsEntry();
    void switchWorkingFolder();
    // The settings dialog while it is open; a close waits for it.
    QPointer<QWidget> settingsDialog_;
    void createShellNotifier();
    const ShellFileFilter& shellFileFilter();
    void playShellCaptureSound();
    std::unique_ptr<ShellFileFilter> shellFilter_;

    // Told in the status line once the window is first shown.
    QStringList startupNotices_;
    bool selfUpdate_ = false;
    // Another running program holds the working folder: this one ends.
    bool otherInstance_ = false;
    SingleInstance* instance_ = nullptr;

    ProgramSession& session_;
    PlatformServices services_;
    BrowseController& browse_;
    QString programFilePath_;
    std::unique_ptr<ClipboardCapture> capture_;
    std::unique_ptr<FileItemBuilder> fileItems_;
    // After the item table: they observe it and go first.
    std::unique_ptr<SchedulerStorage> storage_;
    std::unique_ptr<ReminderChecker> checker_;
    QPointer<ReminderWindow> reminderWindow_;
    QPointer<QDialog> reminderDialog_;
};

} // namespace keepora
