#include "app/main_window.h"

#include "app/alert_window.h"
#include "app/folder_layout.h"
#include "app/single_instance.h"
#include "app/trace.h"
#include "browse/browse_controller.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "capture/capture_controller.h"
#include "common/folders.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/global_hotkeys.h"
#include "platform/prompts.h"
#include "platform/session.h"
#include "platform/sound.h"
#include "platform/tray_icon.h"
#include "platform/window_system.h"
#include "quick/side_bar.h"
#include "repository/container_file.h"
#include "repository/content_files.h"
#include "repository/retention_limits.h"
#include "session/program_session.h"
#include "settings/secret_protector.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace keepora {

namespace {
constexpr int kDesignClientWidth = 871;
constexpr int kDesignClientHeight = 762;
constexpr int kLeftPanelWidth = 182;
// A drag of the left panel to this width or wider is refused.
constexpr int kLeftPanelLimit = 178;
} // namespace

TfrmMain::TfrmMain(ProgramSession& session, const PlatformServices& services,
                   BrowseController& browse, const QString& programFilePath, QWidget* parent)
    : QMainWindow(parent), session_(session), services_(services), browse_(browse),
      programFilePath_(programFilePath)
{
    // A close ends the dialog and the sound that keep an event loop running.
    session_.addWaitBreaker([this] { services_.sound->stop(); });
    connect(&session_, &ProgramSession::itemsDurable, this, [] { Trace("durable"); });
    connect(&session_, &ProgramSession::status, this, &TfrmMain::showStatus);
    connect(&session_, &ProgramSession::closeDue, this, [this] { closeProgram(); });
    setWindowTitle(QStringLiteral("Keepora 2.4.0"));
    setObjectName(QStringLiteral("frmMain"));
    resize(kDesignClientWidth, kDesignClientHeight);
    buildWindow();
    connectReminderCell();

    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &TfrmMain::Timer2Timer);

    if (services_.session) {
        connect(services_.session, &ISession::queryEndSession, this, &TfrmMain::QueryEndSession);
        connect(services_.session, &ISession::endSession, this, &TfrmMain::EndSession);
    }
    awProcessing = new AlertWindow(this);
    session_.setRemakeFolders([this] {
        CreateLocalFolders(session_.folders());
        // The lock went with the folder: another start could take it.
        if (instance_) instance_->claim(session_.folders().settingsFolder);
    });
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildWindow()
{
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header band: the program's button on the left, the status line;
    // the Active box is placed by hand at the right edge.
    auto* header = new QWidget(central);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(58);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(8, 4, 8, 4);
    header->setAutoFillBackground(true);
    header->setStyleSheet(
        QStringLiteral("#header { background: #dce6f4; border-bottom: 1px solid #a9bcd8; }"
                       "#applicationButton { background: #2b6cb0; color: white;"
                       " font-weight: bold; padding: 6px 14px; border-radius: 3px; }"));
    applicationButton = new QToolButton(header);
    applicationButton->setText(QStringLiteral("Keepora"));
    applicationButton->setObjectName(QStringLiteral("applicationButton"));
    applicationButton->setAccessibleName(QStringLiteral("Keepora"));
    headerLayout->addWidget(applicationButton);
    headerLayout->addStretch();
    outer->addWidget(header);

    cxLabel1 = new QLabel(this);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cbActive = new QCheckBox(Translate(QStringLiteral("Active")), this);
    cbActive->setObjectName(QStringLiteral("cbActive"));
    cbActive->setChecked(true);
    connect(cbActive, &QCheckBox::clicked, &session_,
            [this] { session_.setActive(cbActive->isChecked()); });
    connect(&session_, &ProgramSession::activeChanged, cbActive, &QCheckBox::setChecked);

    leftSplitter = new QSplitter(Qt::Horizontal, central);
    leftSplitter->setObjectName(QStringLiteral("cxSplitter1"));
    leftSplitter->setChildrenCollapsible(false);
    auto* leftPanel = new QWidget(leftSplitter);
    leftPanel->setObjectName(QStringLiteral("leftPanel"));
    auto* leftLayout = new QVBoxLayout(leftPanel);
    auto* lastCopied = new QGroupBox(Translate(QStringLiteral("Last copied:")), leftPanel);
    auto* lastCopiedLayout = new QVBoxLayout(lastCopied);
    lvSelected = new QListWidget(lastCopied);
    lvSelected->setObjectName(QStringLiteral("lvSelected"));
    lvSelected->setAccessibleName(Translate(QStringLiteral("Last copied:")));
    lvSelected->setMaximumHeight(44);
    lvSelected->setIconSize(QSize(24, 24));
    lvSelected->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvSelected->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvSelected->setTextElideMode(Qt::ElideRight);
    lastCopiedLayout->addWidget(lvSelected);
    lastCopied->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    leftLayout->addWidget(lastCopied);
    leftSplitter->addWidget(leftPanel);

    mainSplitter = new QSplitter(Qt::Horizontal, leftSplitter);
    mainSplitter->setObjectName(QStringLiteral("cxSplitter2"));
    mainSplitter->setChildrenCollapsible(false);
    Panel1 = new QWidget(mainSplitter);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    mainSplitter->addWidget(Panel1);
    mainSplitter->addWidget(browse_.preview());
    leftSplitter->addWidget(mainSplitter);
    leftSplitter->setStretchFactor(1, 1);
    leftSplitter->setSizes({kLeftPanelWidth, 1000});
    leftPanelWidth_ = kLeftPanelWidth;
    // The left panel only ever gets narrower than its design by a drag.
    connect(leftSplitter, &QSplitter::splitterMoved, this, [this](int pos) {
        if (pos >= kLeftPanelLimit) {
            const QList<int> sizes = leftSplitter->sizes();
            const int total = sizes.value(0) + sizes.value(1);
            const QSignalBlocker block(leftSplitter);
            leftSplitter->setSizes({leftPanelWidth_, total - leftPanelWidth_});
        } else {
            leftPanelWidth_ = pos;
        }
    });
    // The grid panel's size is kept after every move of the splitter.
    connect(mainSplitter, &QSplitter::splitterMoved, this, [this] {
        if (!settings()) return;
        const bool vertical = mainSplitter->orientation() == Qt::Vertical;
        settings()->setInt(vertical ? keys::MainSplitterVertical : keys::MainSplitterHorizontal,
                           vertical ? Panel1->height() : Panel1->width());
        SaveSettings();
    });
    leftLayout->addWidget(browse_.navigation(), 1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(browse_.browser());
    connectActions();
    outer->addWidget(leftSplitter, 1);
    setCentralWidget(central);
}

void TfrmMain::applyLayoutSetting()
{
    // "Layout" 1 puts the grid above the preview, anything else beside it.
    const bool vertical = settings()->intValue(keys::Layout) == 1;
    mainSplitter->setOrientation(vertical ? Qt::Vertical : Qt::Horizontal);
    const int grid =
        settings()->intValue(vertical ? keys::MainSplitterVertical : keys::MainSplitterHorizontal);
    const int total = vertical ? mainSplitter->height() : mainSplitter->width();
    mainSplitter->setSizes({grid, qMax(1, qMax(total, grid + 200) - grid)});
}

void TfrmMain::createSettings()
{
    session_.createSettings();
}

TfrmMain::CreateResult TfrmMain::FormCreate()
{
    firstTimeActivate = true;
    // The X11 clipboard names formats by MIME type; no registration is needed.
    fCloseForUpdate = false;
    setAcceptDrops(true);

    const QFileInfo program(programFilePath_);
    session_.folders() = Folders::fromProgramFolder(program.absolutePath());
    const Folders& folders = session_.folders();

    if (program.fileName().toLower() == QLatin1String("acu")) {
        // The self-update copy: it only finishes the update that started it,
        // and never touches the settings or the items of the installed program.
        selfUpdate_ = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        Timer2->start();
        return CreateResult::SelfUpdate;
    }

    // From here a close (the session ending while a start-up message is
    // open) waits until the start-up is through, and then closes at once.
    session_.setStarting(true);
    const auto createFinished = qScopeGuard([this] { session_.setStarting(false); });
    createSettings();

    if (!CreateLocalFolders(folders)) {
        services_.prompts->showMessage(
            Translate(QStringLiteral("Error creating data folders in %1: check that you may "
                                     "write there."))
                .arg(QDir::toNativeSeparators(folders.workingFolder)));
        return CreateResult::Terminate;
    }
    for (const char* scratch : {"playable.html", "hItem.html", "hItem1.html"}) {
        const QString path = folders.settingsFolder + QLatin1String(scratch);
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            services_.prompts->showMessage(
                Translate(QStringLiteral("%1 cannot be removed: check that you may write there."))
                    .arg(QDir::toNativeSeparators(path)));
            return CreateResult::Terminate;
        }
    }

    VersionChecked = false;
    const QString leftoverUpdater = folders.programFolder + QStringLiteral("acu");
    if (QFileInfo::exists(leftoverUpdater)) {
        QThread::msleep(1500); // let the finished self-update copy exit first
        QFile::remove(leftoverUpdater);
    }
    QFile::remove(folders.programFolder + QStringLiteral("newversion"));

    OpenWorkingFolder(true);
    if (otherInstance_) {
        // The running program came forward; this one leaves everything as it is.
        session_.setClosed();
        return CreateResult::Closed;
    }
    runStartupStep([this] { EmptyFolder(session_.folders().tempFolder, false); });
    runStartupStep([this] {
        PurgeOldItems(session_.items(), settings()->intValue(keys::OlderThanDays),
                      settings()->boolValue(keys::ZipFolder), session_.folders().workingFolder,
                      services_.clock->now(), [this] { session_.requestSave(); });
    });
    runStartupStep([this] { adoptOrphanedContent(); });
    runStartupStep([this] { checkSecretKey(); });
    runStartupStep([this] {
        if (MakeDataFolderPrivate(session_.folders()) > 0)
            startupNotices_ << Translate(QStringLiteral(
                "Other users of this computer could read your clipboard history; Keepora has "
                "made its data folder private."));
    });
    if (session_.closePending()) {
        session_.setStarting(false);
        FormClose();
        return CreateResult::Closed;
    }

    // Set before the first widget where the program starts (main): a change
    // of style polishes every widget again.
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStringLiteral("Fusion"));
    SetAero(settings()->boolValue(keys::Aero));
    applyLayoutSetting();
    browse_.showStartView();
    session_.setActive(settings()->boolValue(keys::OrvantoActive));
    // Capture starts first: it joins the clipboard watch (every change of
    // the clipboard runs a cycle) and starts the file watch when it is on.
    session_.started();
    // Still to come here with their features: translating the window, TLS set-up, focusing the
    // first record, the date display format, the
    // preview's download guard and the welcome wizard.

    if (settings()->boolValue(keys::StartMinimize))
        setWindowState(windowState() | Qt::WindowMinimized);
    if (session_.closePending()) {
        session_.setStarting(false);
        FormClose();
        return CreateResult::Closed;
    }
    return CreateResult::Running;
}

// The key of the protected settings: one that others could read is made
// private, a damaged one is kept aside, and the user hears of either.
void TfrmMain::checkSecretKey()
{
    const SecretProtector::KeyFileCheck check = session_.protector()->CheckKeyFile();
    if (check.narrowed)
        startupNotices_ << Translate(QStringLiteral(
            "Other users of this computer could read the key of your stored password; Keepora "
            "has made it private."));
    if (!check.keptAs.isEmpty() && settings()->hasProtectedSecrets())
        services_.prompts->showMessage(
            Translate(QStringLiteral("The key of your stored password was damaged and is kept "
                                     "as \"%1\". Enter the stored password again in the "
                                     "settings."))
                .arg(check.keptAs));
}

// A start-up step that fails (an entry of the temporary folder that cannot be
// deleted, say) is reported and the start goes on: the program is more use
// running than not starting at all.
void TfrmMain::runStartupStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        services_.prompts->showMessage(QString::fromUtf8(e.what()));
    }
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first showing is the first activation: place the window before the
    // user sees it, whether or not a window manager activates it.
    if (firstTimeActivate) FormActivate();
}

void TfrmMain::FormActivate()
{
    firstTimeActivate = false;
    if (!settings()) return;
    const QRect screenRect = screen() ? screen()->geometry() : QRect(0, 0, 1280, 1024);
    if (settings()->boolValue(keys::Maximized)) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        int height = settings()->intValue(keys::Height);
        int width = settings()->intValue(keys::Width);
        int left = settings()->intValue(keys::Left, qRound((screenRect.width() - width) / 2.0));
        int top = settings()->intValue(keys::Top, qRound((screenRect.height() - height) / 2.0));
        if (screenRect.width() < width || screenRect.height() < height) {
            height = 720;
            width = 1000;
        }
        left = qMax(0, left);
        top = qMax(0, top);
        // The frame belongs to the window manager: the stored place is that
        // of the window's own area, which every window manager restores exactly.
        setGeometry(left, top, width, height);
    }
    placeHeaderControls();
    if (settings()->boolValue(keys::StartMinimize)) minimizeApplication();
    if (VersionChecked) return;
    // The start-up version check runs here once it exists.
    // What the start-up found worth telling stays until the next result.
    cxLabel1->setText(startupNotices_.join(QLatin1Char(' ')));
    VersionChecked = true;
    if (!settings()->boolValue(keys::ShowTaskbarEntry) && services_.tray->isAvailable())
        services_.windows->setTaskbarEntryVisible(this, false);
}

void TfrmMain::placeHeaderControls()
{
    cbActive->adjustSize();
    cbActive->move(width() - 80, 33);
    cxLabel1->move(200, 33);
    cxLabel1->resize(qMax(0, width() - 300), cbActive->height());
    cbActive->raise();
    cxLabel1->raise();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    placeHeaderControls();
}

void TfrmMain::SetAero(bool aEnable)
{
    services_.windows->setGlassFrame(this, aEnable);
}

void TfrmMain::Timer2Timer()
{
    // Drives the hand-over of a downloaded update. This build downloads no
    // update, so a self-update copy has nothing to hand over and ends.
    if (selfUpdate_) {
        Timer2->stop();
        QApplication::restoreOverrideCursor();
        QCoreApplication::quit();
    }
}

Settings* TfrmMain::settings() const
{
    return session_.settings();
}

bool TfrmMain::closing() const
{
    return session_.closing();
}

void TfrmMain::Exit1Click()
{
    closeProgram();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // A close from the window's own button (the window manager's request)
    // may just minimize; Exit and session end always close.
    if (!session_.closed() && event->spontaneous() && !fCloseForUpdate && settings() &&
        settings()->boolValue(keys::MinimizeX)) {
        event->ignore();
        minimizeApplication();
        return;
    }
    if (closeProgram())
        event->accept();
    else
        event->ignore();
}

// Not through close(): a window that was never shown gets no close event,
// and the session may end before the window is shown (during a start-up
// message, say).
bool TfrmMain::closeProgram()
{
    if (session_.closed()) return true;
    if (session_.busy()) {
        // A capture, a drop or the start-up is running and may be waiting in
        // an event loop of its own; closing now would free what it still
        // uses and write a half-finished table. It ends its waits early and
        // the close follows as soon as it has unwound.
        session_.setClosePending(true);
        session_.abortWaits();
        return false;
    }
    const bool confirmed = FormCloseQuery();
    // The question let events run: the session may have ended and closed
    // the program meanwhile, and then it does not wait for the answer.
    if (session_.closed()) return true;
    if (!confirmed && !fCloseForUpdate) {
        session_.setClosePending(false);
        return false;
    }
    FormClose();
    hide();
    QCoreApplication::quit();
    return true;
}

bool TfrmMain::FormCloseQuery()
{
    if (fCloseForUpdate || !settings()) return true;
    // Items the disk has no room for would be lost: the user decides.
    if (session_.ownsTable() && !selfUpdate_) {
        if (const auto question = session_.exitQuestion())
            return services_.prompts->ask(*question, IPrompts::Buttons::YesNo) ==
                   IPrompts::Answer::Yes;
    }
    if (!settings()->boolValue(keys::ConfirmExit)) return true;
    const QString question =
        Translate(QStringLiteral("Are you sure you want to exit")) + QLatin1Char('?');
    return services_.prompts->ask(question, IPrompts::Buttons::YesNo) == IPrompts::Answer::Yes;
}

void TfrmMain::FormClose()
{
    // Whatever a batch still holds reaches the disk before anything is freed,
    // and the journal of this run is folded into the container.
    // What the disk has no room for is kept elsewhere for the next start.
    session_.flushPendingSave();
    if (!selfUpdate_ && session_.ownsTable()) session_.leaveFolder(true);
    session_.setClosed();
    // Nothing of the folder is written from here on: another start may have it.
    if (instance_) instance_->release();
    // Committing a cell edit comes here with the grid.
    if (capture_) capture_->leaveClipboard();
    if (settings() && !selfUpdate_) {
        // A window that was never shown has no place of its own to keep.
        if (!firstTimeActivate) {
            const QRect place = normalGeometry().isValid() ? normalGeometry() : geometry();
            settings()->setInt(keys::Left, place.left());
            settings()->setInt(keys::Top, place.top());
            settings()->setInt(keys::Height, place.height());
            settings()->setInt(keys::Width, place.width());
            settings()->setBool(keys::Maximized, isMaximized());
        }
        SaveSettings();
    }
    if (capture_) capture_->stopWatching();
    session_.dropSettings();
    session_.closeFeatures();
    session_.items().setAfterPost({});
    session_.items().setAfterDelete({});
    session_.items().clear();
    setAcceptDrops(false);
}

} // namespace keepora
