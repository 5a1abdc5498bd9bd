#pragma once

#include "app/platform_services.h"
#include "capture/capture_window_host.h"
#include "quick/quick_access_host.h"
#include "reminders/reminders_host.h"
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
class CaptureController;
class Settings;
class SecretProtector;
class SingleInstance;
class ProgramSession;

// The main window: owns the item table, the settings, the tray icon and every
// secondary window, and runs the program's start-up and close sequences.
class TfrmMain : public QMainWindow,
                 public ICaptureWindowHost,
                 public IQuickAccessHost,
                 public IRemindersHost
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
    bool VersionChecked = false;
    bool fCloseForUpdate = false;
    bool firstTimeActivate = true;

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
    AlertWindow* awProcessing = nullptr;

    // Capture (the clipboard, the file watch, drops): the window passes
    // drops on to it, and the copy back tells it of its own change.
    void setCapture(CaptureController* capture);

    // Capture's view of the window.
    void MarkItemUsed(bool showInList) override;
    void clearLastCopied() override;
    void showCapturedItem() override;
    void forgetSelectedRow() override;
    void RefreshPreview() override;
    void FocusFirstRecord() override;
    bool SaveSettings();
    void showStatus(const QString& text);
    void showAlert(const QString& text, int durationMs) override;
    void closeAlert() override;
    void setBusyCursor(bool busy) override;
    bool closing() const;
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

    // Reminders' and the Logbook's view of the window.
    std::optional<ReminderCell> focusedReminderCell() const override;
    QPixmap contentTypePicture(int contentType) const override;
    void focusGridRow(qint32 id) override;
    void showItem(qint32 id) override;
    void returnToGrid() override;
    void enterLogbook() override;
    void placeInsteadOfGrid(QWidget* calendar) override;
    bool copyEnabled() const override;
    bool deleteEnabled() const override;
    void setCopyAndDeleteEnabled(bool enabled) override;
    void copyFocusedItem() override;
    void deleteSelectedItems() override;
    // Quick access's view of the window.
    bool focusItem(qint32 id, bool endEdit) override;
    bool copyCurrentItem() override;
    void openCurrentItem() override;
    void refreshPreview() override;

    // Settings: what the window still follows of a closed settings dialog,
    // asked for by the SettingsController's signals in this order. OK: the
    // display formats chosen, the taskbar entry and the layout; then the
    // switch to the working folder chosen there; last, whatever the result,
    // the notifier, the preview font and the read limit.
    void applyAcceptedSettings(const QString& dateFormat, const QString& timeFormat);
    void switchWorkingFolder();
    void followStoredSettings();
    // The program's button in the header; it opens the tray menu.
    QToolButton* applicationButton = nullptr;

    void ShowKeeporaWindow1Click();
    void minimizeApplication();
    void Exit1Click();
    void Timer2Timer();
    void ApplicationEvents1Minimize();
    void QueryEndSession();
    void EndSession();

Q_SIGNALS:
    // The table view's Reminder cell of the row with `id` was clicked while
    // it read `cellValue`.
    void reminderCellClicked(qint32 id, int cellValue);
    // The Delete action removed items.
    void itemsDeleted();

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
    void connectReminderCell();
    // The Logbook's calendar while it stands in for the grid and the preview.
    QPointer<QWidget> logbookView_;
    void checkSecretKey();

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
    QPointer<CaptureController> capture_;
};

} // namespace keepora
