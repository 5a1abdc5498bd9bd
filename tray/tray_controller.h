#pragma once

#include "session/program_feature.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace keepora {

class ITrayIcon;
class IWindowSystem;
class ProgramSession;

// The tray icon and its menu. The menu's entries ask for what they stand
// for by signal (show the window, open the settings, exit); the Active
// switch and "Show sidebar" follow the stored settings.
class TrayController : public QObject, public ProgramFeature
{
    Q_OBJECT
public:
    struct Services
    {
        ITrayIcon& tray;
        IWindowSystem& windows;
    };
    struct Entries
    {
        QAction* active = nullptr;
        QAction* showSidebar = nullptr;
        QAction* showWindow = nullptr;
        QAction* settings = nullptr;
        QAction* site = nullptr;
        QAction* faq = nullptr;
        QAction* update = nullptr;
        QAction* comments = nullptr;
        QAction* exit = nullptr;
    };
    // `window` is the main window the icon shows and hides.
    TrayController(ProgramSession& session, const Services& services, QWidget& window,
                   QObject* parent = nullptr);
    ~TrayController() override;

    QMenu* menu() const { return menu_; }
    const Entries& entries() const { return entries_; }
    // The icon's tip: the program's name and whether it keeps copies.
    QString tip() const;

    // A left click shows a window that is hidden, minimised or covered,
    // and minimises one in plain view; a right click opens the menu.
    void leftButtonDown();
    void rightButtonDown(const QPoint& position);

    void started() override;
    void closing() override;

signals:
    void showRequested();
    void minimizeRequested();
    void settingsRequested();
    void exitRequested();
    void sidebarToggled(bool shown);

private:
    void buildMenu();
    void aboutToShow();

    ProgramSession& session_;
    Services services_;
    QWidget& window_;
    QMenu* menu_ = nullptr;
    Entries entries_;
};

} // namespace keepora
