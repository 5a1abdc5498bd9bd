/*
 * Wraps a QSystemTrayIcon and turns its activations into the two button signals, while the other
 * methods pass straight through to it.
 */
#include "platform/qt/qt_tray_icon.h"

#include <QCursor>
#include <QSystemTrayIcon>

namespace keepora {

QtTrayIcon::QtTrayIcon(QObject* parent) : ITrayIcon(parent), icon_(new QSystemTrayIcon(this))
{
    // The activated signal carries no position, so the cursor is read when it arrives. Middle
    // clicks and double-click activations reach the default case and emit nothing.
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                switch (reason) {
                case QSystemTrayIcon::Trigger:
                    Q_EMIT leftButtonDown(QCursor::pos());
                    break;
                case QSystemTrayIcon::Context:
                    Q_EMIT rightButtonDown(QCursor::pos());
                    break;
                default:
                    break;
                }
            });
}

bool QtTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::add(const QIcon& icon, const QString& tip)
{
    icon_->setIcon(icon);
    icon_->setToolTip(tip);
    icon_->show();
}

void QtTrayIcon::setTip(const QString& tip)
{
    icon_->setToolTip(tip);
}

QString QtTrayIcon::tip() const
{
    return icon_->toolTip();
}

void QtTrayIcon::remove()
{
    // Only hides the icon; the object stays, so add can show it again.
    icon_->hide();
}

bool QtTrayIcon::isShown() const
{
    return icon_->isVisible();
}

} // namespace keepora
