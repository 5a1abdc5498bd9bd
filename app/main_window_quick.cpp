// Quick access: the global hotkey that opens the quick menu and pastes the
// chosen item, and the sidebar with its three lists.
#include "app/main_window.h"
#include "browse/model/item_search.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "platform/clipboard.h"
#include "platform/global_hotkeys.h"
#include "platform/key_synthesizer.h"
#include "platform/window_system.h"
#include "quick/hotkey_definition.h"
#include "quick/paste_keys.h"
#include "quick/quick_menu.h"
#include "quick/side_bar.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QScreen>

namespace keepora {

namespace {
// The id the hotkey is registered under.
constexpr quintptr kHotKeyId = 1;
} // namespace

void TfrmMain::buildQuickAccess()
{
    pmHK = new QuickMenu(this);
    connect(pmHK, &QMenu::aboutToShow, this, [this] { pmHKPopup(); });
    connect(pmHK, &QuickMenu::itemChosen, this,
            [this](QAction* entry) { QuickMenuItemClick(entry); });
    if (services_.hotKeys)
        connect(services_.hotKeys, &IGlobalHotKeys::activated, this, &TfrmMain::HotKeyPressed);

    Showsidebar1->setCheckable(true);
    Showsidebar1->setEnabled(true);
    connect(Showsidebar1, &QAction::triggered, this, [this] { Showsidebar1Click(); });
    connect(pmMain, &QMenu::aboutToShow, this, [this] { pmMainPopup(); });
}

QuickLists TfrmMain::quickLists() const
{
    return CollectQuickLists(session_.items(), settings()->intValue(keys::LastUsedCount),
                             settings()->intValue(keys::MostUsedCount));
}

QIcon TfrmMain::contentTypeIcon(int contentType) const
{
    if (contentType < 0 || contentType >= session_.icons().count()) return {};
    return QIcon(QPixmap::fromImage(session_.icons().at(contentType)));
}

void TfrmMain::ApplyHotKey()
{
    UpdateHKMenu = false;
    if (services_.hotKeys && hk1 != 0) services_.hotKeys->unregisterHotKey(static_cast<int>(hk1));
    hk1 = 0;
    if (!settings()) return;
    const std::optional<HotKeyDefinition> definition =
        HotKeyFromText(settings()->text(keys::HotKey));
    if (!definition) return;
    hk1 = kHotKeyId;
    // A combination another program holds is refused without a word: the
    // hotkey then simply never fires.
    if (services_.hotKeys)
        services_.hotKeys->registerHotKey(static_cast<int>(hk1), definition->modifiers,
                                          definition->key);
    UpdateHKMenu = true;
}

bool TfrmMain::HotKeyAvailable(const QString& hotKeyText)
{
    const std::optional<HotKeyDefinition> definition = HotKeyFromText(hotKeyText);
    if (!definition || !services_.hotKeys)
        return true; // no hotkey is free; without global hotkeys nothing is taken
    return services_.hotKeys->isAvailable(definition->modifiers, definition->key);
}

void TfrmMain::HotKeyPressed(int id)
{
    if (hk1 == 0 || id != static_cast<int>(hk1) || !settings() || closing()) return;
    // A second press while the menu is open or a paste is under way (the
    // paste's own wait lets events run) opens nothing more.
    if (pmHK->isVisible() || quickPasting_) return;
    if (services_.keys) services_.keys->rememberFocus();
    // The main window stays as it is: the menu is a window of its own.
    pmHK->popup(QCursor::pos());
}

void TfrmMain::pmHKPopup()
{
    if (!UpdateHKMenu || !settings()) return;
    pmHK->fill(quickLists(), [this](int type) { return contentTypeIcon(type); });
    UpdateHKMenu = false;
}

void TfrmMain::clearSearchForQuickAccess()
{
    // A row hidden by a search must be found. Without a search nothing is
    // hidden, and refiltering a large list for nothing would hold up the paste.
    if (browser->search().isActive() || !dxNavBar1->searchBox()->text().isEmpty()) ClearClick();
}

void TfrmMain::QuickMenuItemClick(QAction* sender)
{
    // The entry may be rebuilt away while events run below: only its ID is kept.
    const qint32 id = QuickMenu::itemIdOf(sender);
    if (id == 0 || !settings() || closing() || quickPasting_) return;
    quickPasting_ = true;
    const auto done = qScopeGuard([this] { quickPasting_ = false; });
    clearSearchForQuickAccess();
    if (!session_.items().findById(id) || !browser->locate(id))
        return; // deleted since the menu was built
    bool copied = false;
    {
        CopyToClipboardTag = 1;
        const auto resetTag = qScopeGuard([this] { CopyToClipboardTag = 0; });
        copied = dxNavBar1CopyClipboardClick(false);
    }
    // The clipboard change and its capture cycle run before the keys go out.
    QCoreApplication::processEvents();
    // An item that could not be put on the clipboard (its stored file is
    // gone) pastes nothing: Ctrl+V would paste whatever was copied before.
    if (closing() || !settings() || !copied) return;
    if (services_.keys) {
        // Terminals paste with other keys than Ctrl+V; those that paste the
        // primary selection get the item there too.
        const PasteKeys pasteKeys = PasteKeysFor(services_.keys->rememberedWindowClass(),
                                                 settings()->list(keys::PasteKeysByWindowClass));
        if (pasteKeys.pastesPrimarySelection()) services_.clipboard->copyToPrimarySelection();
        services_.keys->pasteIntoRememberedFocus(pasteKeys);
    }
    RefreshPreview();
}

void TfrmMain::DestroySidebar()
{
    if (!frmSB) return;
    TfrmSideBar* old = frmSB;
    frmSB = nullptr;
    // Hidden now, freed once every handler that might be inside it (a fold
    // that lets events run) has returned.
    old->hide();
    old->deleteLater();
}

void TfrmMain::CreateSidebar()
{
    DestroySidebar();
    if (!settings() || closing() || !settings()->boolValue(keys::ShowSidebar)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1280;
    TfrmSideBar::Options options;
    options.location =
        settings()->intValue(keys::SidebarLocation, screenWidth - TfrmSideBar::kWidth - 100);
    options.transparency = settings()->intValue(keys::SidebarTransparency);
    options.showIcons = settings()->boolValue(keys::SidebarShowIcons);
    // No parent: it stays on the screen when the main window is minimised.
    frmSB = new TfrmSideBar(options);
    connect(frmSB, &TfrmSideBar::itemDoubleClicked, this, &TfrmMain::lvFavsDblClick);
    connect(frmSB, &TfrmSideBar::locationChosen, this, [this](int left) {
        if (!settings()) return;
        settings()->setInt(keys::SidebarLocation, left);
        SaveSettings();
    });
    // Pressing on an entry opens the detached preview once that window exists.
    frmSB->show();
    services_.windows->setTaskbarEntryVisible(frmSB, false);
    RefreshSidebarLists();
}

void TfrmMain::RefreshSidebarLists()
{
    if (!frmSB || !settings()) return;
    frmSB->fill(quickLists(), [this](int type) { return contentTypeIcon(type); });
}

void TfrmMain::Showsidebar1Click()
{
    // The entry has toggled its own check mark.
    if (!settings()) return;
    settings()->setBool(keys::ShowSidebar, Showsidebar1->isChecked());
    SaveSettings();
    DestroySidebar();
    if (Showsidebar1->isChecked()) CreateSidebar();
}

void TfrmMain::pmMainPopup()
{
    Showsidebar1->setChecked(settings() && settings()->boolValue(keys::ShowSidebar));
}

void TfrmMain::lvFavsDblClick(qint32 id)
{
    if (!settings() || closing()) return;
    clearSearchForQuickAccess();
    if (previewPane->editing()) previewPane->endEditing();
    if (!session_.items().findById(id) || !browser->locate(id)) return;
    switch (settings()->intValue(keys::DoubleClickOption)) {
    case 0: {
        CopyToClipboardTag = 1;
        const auto resetTag = qScopeGuard([this] { CopyToClipboardTag = 0; });
        dxNavBar1CopyClipboardClick(false);
        break;
    }
    case 1:
        OpenContent();
        break;
    default:
        break;
    }
}

} // namespace keepora
