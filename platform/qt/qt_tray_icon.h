/*
 * Implements the tray icon interface on Qt's own tray class, forward-declared to keep its header
 * out of this one.
 */
#pragma once

#include "platform/tray_icon.h"

class QSystemTrayIcon;

namespace keepora {

class QtTrayIcon : public ITrayIcon
{
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject* parent = nullptr);
    bool isAvailable() const override;
    void add(const QIcon& icon, const QString& tip) override;
    void setTip(const QString& tip) override;
    QString tip() const override;
    void remove() override;
    bool isShown() const override;

private:
    // Child of this object, which deletes it.
    QSystemTrayIcon* icon_;
};

} // namespace keepora
