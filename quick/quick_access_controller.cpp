#include "quick/quick_access_controller.h"

#include "platform/clipboard.h"
#include "platform/global_hotkeys.h"
#include "platform/key_synthesizer.h"
#include "platform/window_system.h"
#include "quick/hotkey_definition.h"
#include "quick/paste_keys.h"
#include "quick/quick_access_host.h"
#include "quick/quick_menu.h"
#include "quick/side_bar.h"
#include "session/program_session.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>

namespace keepora {

namespace {
// The id the hotkey is registered under.
constexpr int kHotKeyId = 1;
} // namespace

QuickAccessController::QuickAccessController(ProgramSession& session, const Services& services,
                                             IQuickAccessHost& host, QObject* parent)
    : QObject(parent), session_(session), services_(services), host_(host)
{
    menu_ = new QuickMenu();
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    connect(menu_, &QuickMenu::itemChosen, this, &QuickAccessController::menuEntryChosen);
    if (services_.hotKeys)
        connect(services_.hotKeys, &IGlobalHotKeys::activated, this,
                &QuickAccessController::hotKeyPressed);
    connect(&session_, &ProgramSession::listsChanged, this, [this] {
        menuOutdated_ = true;
        refreshSidebar();
    });
}

QuickAccessController::~QuickAccessController()
{
    delete sidebar_.data();
    delete menu_;
}

QuickLists QuickAccessController::lists() const
{
    const Settings* settings = session_.settings();
    return CollectQuickLists(session_.items(), settings->intValue(keys::LastUsedCount),
                             settings->intValue(keys::MostUsedCount));
}

QIcon QuickAccessController::iconOf(int contentType) const
{
    const IconList& icons = session_.icons();
    if (contentType < 0 || contentType >= icons.count()) return {};
    return QIcon(QPixmap::fromImage(icons.at(contentType)));
}

void QuickAccessController::applyHotKey()
{
    menuOutdated_ = false;
    if (services_.hotKeys && hotKeyId_ != 0) services_.hotKeys->unregisterHotKey(hotKeyId_);
    hotKeyId_ = 0;
    hotKeyText_.clear();
    if (!session_.settings()) return;
    hotKeyText_ = session_.settings()->text(keys::HotKey);
    const std::optional<HotKeyDefinition> definition = HotKeyFromText(hotKeyText_);
    if (!definition) return;
    hotKeyId_ = kHotKeyId;
    // A combination another program holds is refused without a word: the
    // hotkey then simply never fires.
    if (services_.hotKeys)
        services_.hotKeys->registerHotKey(hotKeyId_, definition->modifiers, definition->key);
    menuOutdated_ = true;
}

bool QuickAccessController::hotKeyAvailable(const QString& hotKeyText) const
{
    const std::optional<HotKeyDefinition> definition = HotKeyFromText(hotKeyText);
    if (!definition || !services_.hotKeys)
        return true; // no hotkey is free; without global hotkeys nothing is taken
    return services_.hotKeys->isAvailable(definition->modifiers, definition->key);
}

void QuickAccessController::hotKeyPressed(int id)
{
    if (hotKeyId_ == 0 || id != hotKeyId_ || !session_.settings() || session_.closing()) return;
    // A second press while the menu is open or a paste is under way (the
    // paste's own wait lets events run) opens nothing more.
    if (menu_->isVisible() || pasting_) return;
    if (services_.keys) services_.keys->rememberFocus();
    // The main window stays as it is: the menu is a window of its own.
    menu_->popup(QCursor::pos());
}

void QuickAccessController::fillMenu()
{
    if (!menuOutdated_ || !session_.settings()) return;
    menu_->fill(lists(), [this](int type) { return iconOf(type); });
    menuOutdated_ = false;
}

void QuickAccessController::menuEntryChosen(QAction* entry)
{
    // The entry may be rebuilt away while events run below: only its ID is kept.
    const qint32 id = QuickMenu::itemIdOf(entry);
    if (id == 0 || !session_.settings() || session_.closing() || pasting_) return;
    pasting_ = true;
    const auto done = qScopeGuard([this] { pasting_ = false; });
    if (!host_.focusItem(id, false)) return; // deleted since the menu was built
    const bool copied = host_.copyCurrentItem();
    // The clipboard change and its capture cycle run before the keys go out.
    QCoreApplication::processEvents();
    // An item that could not be put on the clipboard (its stored file is
    // gone) pastes nothing: Ctrl+V would paste whatever was copied before.
    if (session_.closing() || !session_.settings() || !copied) return;
    if (services_.keys) {
        // Terminals paste with other keys than Ctrl+V; those that paste the
        // primary selection get the item there too.
        const PasteKeys pasteKeys =
            PasteKeysFor(services_.keys->rememberedWindowClass(),
                         session_.settings()->list(keys::PasteKeysByWindowClass));
        if (pasteKeys.pastesPrimarySelection()) services_.clipboard.copyToPrimarySelection();
        services_.keys->pasteIntoRememberedFocus(pasteKeys);
    }
    host_.refreshPreview();
}

void QuickAccessController::destroySidebar()
{
    if (!sidebar_) return;
    TfrmSideBar* old = sidebar_;
    sidebar_ = nullptr;
    // Hidden now, freed once every handler that might be inside it (a fold
    // that lets events run) has returned.
    old->hide();
    old->deleteLater();
}

void QuickAccessController::createSidebar()
{
    destroySidebar();
    Settings* settings = session_.settings();
    if (!settings || session_.closing() || !settings->boolValue(keys::ShowSidebar)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1280;
    TfrmSideBar::Options options;
    options.location =
        settings->intValue(keys::SidebarLocation, screenWidth - TfrmSideBar::kWidth - 100);
    options.transparency = settings->intValue(keys::SidebarTransparency);
    options.showIcons = settings->boolValue(keys::SidebarShowIcons);
    // No parent: it stays on the screen when the main window is minimised.
    sidebar_ = new TfrmSideBar(options);
    connect(sidebar_, &TfrmSideBar::itemDoubleClicked, this,
            &QuickAccessController::sidebarEntryChosen);
    connect(sidebar_, &TfrmSideBar::locationChosen, this, [this](int left) {
        if (!session_.settings()) return;
        session_.settings()->setInt(keys::SidebarLocation, left);
        session_.saveSettings();
    });
    // Pressing on an entry opens the detached preview once that window exists.
    sidebar_->show();
    services_.windows.setTaskbarEntryVisible(sidebar_, false);
    refreshSidebar();
}

void QuickAccessController::refreshSidebar()
{
    if (!sidebar_ || !session_.settings()) return;
    sidebar_->fill(lists(), [this](int type) { return iconOf(type); });
}

void QuickAccessController::setSidebarShown(bool shown)
{
    if (!session_.settings()) return;
    session_.settings()->setBool(keys::ShowSidebar, shown);
    session_.saveSettings();
    destroySidebar();
    if (shown) createSidebar();
}

void QuickAccessController::sidebarEntryChosen(qint32 id)
{
    Settings* settings = session_.settings();
    if (!settings || session_.closing()) return;
    if (!host_.focusItem(id, true)) return;
    switch (settings->intValue(keys::DoubleClickOption)) {
    case 0:
        host_.copyCurrentItem();
        break;
    case 1:
        host_.openCurrentItem();
        break;
    default:
        break;
    }
}

void QuickAccessController::folderOpened()
{
    createSidebar();
}

void QuickAccessController::started()
{
    applyHotKey();
}

void QuickAccessController::settingsClosed(bool accepted)
{
    // A changed hotkey is grabbed anew; the sidebar follows the stored
    // settings whatever the dialog's result.
    if (accepted && session_.settings() && session_.settings()->text(keys::HotKey) != hotKeyText_)
        applyHotKey();
    destroySidebar();
    if (session_.settings() && session_.settings()->boolValue(keys::ShowSidebar)) createSidebar();
}

void QuickAccessController::closing()
{
    destroySidebar();
    if (services_.hotKeys && hotKeyId_ != 0) services_.hotKeys->unregisterHotKey(hotKeyId_);
    hotKeyId_ = 0;
}

} // namespace keepora
