/*
 * Connects the tray icon and its menu to the running session. Choosing Active changes the session
 * directly, and the session's activeChanged signal then brings the check mark and the tip up to
 * date, whoever made the change. The other working entries and the left click only emit signals,
 * leaving the action to whoever is connected. The icon is added in started() and removed in
 * closing(), while the menu lives as long as the controller.
 */
#include "tray/tray_controller.h"

#include "platform/tray_icon.h"
#include "platform/window_system.h"
#include "session/program_session.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QMenu>
#include <QWidget>

namespace keepora {

namespace {
constexpr int kTipMaxLength = 127;
} // namespace

TrayController::TrayController(ProgramSession& session, const Services& services, QWidget& window,
                               QObject* parent)
    : QObject(parent), session_(session), services_(services), window_(window)
{
    // The menu comes first because the activeChanged handler below uses entries_.active, which is
    // null until it is built.
    buildMenu();
    connect(&services_.tray, &ITrayIcon::leftButtonDown, this, &TrayController::leftButtonDown);
    connect(&services_.tray, &ITrayIcon::rightButtonDown, this, &TrayController::rightButtonDown);
    connect(&session_, &ProgramSession::activeChanged, this, [this](bool active) {
        // Setting the check mark from code does not emit triggered, so this cannot loop back into
        // setActive().
        entries_.active->setChecked(active);
        services_.tray.setTip(tip());
    });
}

TrayController::~TrayController()
{
    // The menu was created without a parent, so nothing else deletes it; its actions go with it.
    delete menu_;
}

void TrayController::buildMenu()
{
    menu_ = new QMenu();
    // The caption is translated but the object name is not, so an entry can be found by name in
    // any language.
    auto add = [this](const char* caption, const char* name) {
        QAction* action = menu_->addAction(Translate(QString::fromUtf8(caption)));
        action->setObjectName(QString::fromLatin1(name));
        // Entries whose feature has not arrived yet stay visible but disabled.
        action->setEnabled(false);
        return action;
    };
    entries_.active = add("Active", "Active1");
    entries_.active->setCheckable(true);
    entries_.active->setChecked(true);
    entries_.active->setEnabled(true);
    // The entry has toggled its own check mark; the switch follows it.
    connect(entries_.active, &QAction::triggered, this,
            [this](bool checked) { session_.setActive(checked); });
    entries_.showSidebar = add("Show sidebar", "Showsidebar1");
    entries_.showSidebar->setCheckable(true);
    entries_.showSidebar->setEnabled(true);
    // The signal passes on the entry's new check state; storing it is not done here.
    connect(entries_.showSidebar, &QAction::triggered, this, &TrayController::sidebarToggled);
    connect(menu_, &QMenu::aboutToShow, this, &TrayController::aboutToShow);
    menu_->addSeparator()->setObjectName(QStringLiteral("N6"));
    entries_.showWindow = add("Show Keepora window", "ShowKeeporaWindow1");
    entries_.showWindow->setEnabled(true);
    connect(entries_.showWindow, &QAction::triggered, this, &TrayController::showRequested);
    entries_.settings = add("Settings", "Settings1");
    entries_.settings->setEnabled(true);
    connect(entries_.settings, &QAction::triggered, this, &TrayController::settingsRequested);
    entries_.site = add("Site", "Site1");
    entries_.faq = add("FAQ", "FAQ1");
    entries_.update = add("Update", "Update1");
    entries_.comments = add("Comments/Suggestions", "C1");
    menu_->addSeparator()->setObjectName(QStringLiteral("N1"));
    entries_.exit = add("Exit", "Exit1");
    entries_.exit->setEnabled(true);
    connect(entries_.exit, &QAction::triggered, this, &TrayController::exitRequested);
}

void TrayController::aboutToShow()
{
    const Settings* settings = session_.settings();
    // Read afresh at each opening, so changes made elsewhere show up. Without settings the entry
    // is unchecked.
    entries_.showSidebar->setChecked(settings && settings->boolValue(keys::ShowSidebar));
}

QString TrayController::tip() const
{
    const QString state =
        Translate(session_.active() ? QStringLiteral("Active") : QStringLiteral("Inactive"));
    // An untranslated active state gives "Keepora - Active"; a long translation is cut at the
    // limit.
    return (QStringLiteral("Keepora - ") + state).left(kTipMaxLength);
}

void TrayController::leftButtonDown()
{
    // Qt still calls a minimised window visible, so that state needs its own test. The covered
    // check comes last and is skipped when either earlier one decides.
    if (!window_.isVisible() || window_.isMinimized() ||
        services_.windows.isWindowCovered(&window_))
        emit showRequested();
    else
        emit minimizeRequested();
}

void TrayController::rightButtonDown(const QPoint& position)
{
    menu_->popup(position);
}

void TrayController::started()
{
    // The tip is built now, so it shows the session's state at start.
    services_.tray.add(window_.windowIcon(), tip());
}

void TrayController::closing()
{
    services_.tray.remove();
}

} // namespace keepora
