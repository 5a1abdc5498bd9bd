#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

class QMenu;

namespace keepora {

// The notification-area icon. `leftButtonDown` and `rightButtonDown` carry the
// screen position of the mouse.
class ITrayIcon : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // False when the desktop has no tray host; the main window must then stay
    // reachable by other means.
    virtual bool isAvailable() const = 0;
    virtual void add(const QIcon& icon, const QString& tip) = 0;
    virtual void setTip(const QString& tip) = 0;
    virtual QString tip() const = 0;
    virtual void remove() = 0;
    virtual bool isShown() const = 0;

Q_SIGNALS:
    void leftButtonDown(const QPoint& position);
    void rightButtonDown(const QPoint& position);
};

} // namespace keepora
