#pragma once

#include "quick/quick_lists.h"
#include "quick/side_bar.h"
#include "session/program_feature.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;

namespace keepora {

class IClipboard;
class IGlobalHotKeys;
class IKeySynthesizer;
class IQuickAccessHost;
class IWindowSystem;
class ProgramSession;
class QuickMenu;

// Quick access: the global hotkey that opens the quick menu and pastes the
// chosen item into the program the user works in, and the sidebar with the
// same three lists.
class QuickAccessController : public QObject, public ProgramFeature
{
    Q_OBJECT
public:
    struct Services
    {
        IClipboard& clipboard;
        IWindowSystem& windows;
        // Absent where there are no global hotkeys or synthesised keys: the
        // menu then never opens, or pastes nothing.
        IGlobalHotKeys* hotKeys = nullptr;
        IKeySynthesizer* keys = nullptr;
    };
    QuickAccessController(ProgramSession& session, const Services& services, IQuickAccessHost& host,
                          QObject* parent = nullptr);
    ~QuickAccessController() override;

    // (Re)registers the hotkey from "HotKey", releasing the previous one
    // first. A combination another program holds is refused silently.
    void applyHotKey();
    // True when the combination `hotKeyText` describes could be grabbed now
    // (it is free, or already this program's); nothing stays grabbed.
    bool hotKeyAvailable(const QString& hotKeyText) const;
    // The id the hotkey is registered under; 0 while there is none.
    int hotKeyId() const { return hotKeyId_; }
    // The hotkey with `id` was pressed: the menu opens at the mouse pointer.
    void hotKeyPressed(int id);

    QuickMenu* menu() const { return menu_; }
    // The menu is filled again when it next opens.
    bool menuOutdated() const { return menuOutdated_; }
    // An entry of the menu was chosen: the item is copied and pasted.
    void menuEntryChosen(QAction* entry);

    TfrmSideBar* sidebar() const { return sidebar_.data(); }
    // Frees the sidebar, and makes and shows a new one with filled lists
    // when "ShowSidebar" is set.
    void createSidebar();
    void destroySidebar();
    void refreshSidebar();
    // The tray menu's "Show sidebar": stored, and the sidebar follows.
    void setSidebarShown(bool shown);
    // A sidebar entry was double-clicked.
    void sidebarEntryChosen(qint32 id);

    void folderOpened() override;
    void started() override;
    void settingsClosed(bool accepted) override;
    void closing() override;

private:
    QuickLists lists() const;
    QIcon iconOf(int contentType) const;
    void fillMenu();

    ProgramSession& session_;
    Services services_;
    IQuickAccessHost& host_;
    QuickMenu* menu_ = nullptr;
    QPointer<TfrmSideBar> sidebar_;
    int hotKeyId_ = 0;
    // The "HotKey" text the registered hotkey came from.
    QString hotKeyText_;
    bool menuOutdated_ = false;
    // A chosen entry is being copied and pasted.
    bool pasting_ = false;
};

} // namespace keepora
