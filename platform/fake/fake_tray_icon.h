/*
 * Keeps the icon's visibility and tip in memory and emits a left click at a fixed point on
 * request.
 */
#pragma once

#include "platform/tray_icon.h"

namespace keepora {

class FakeTrayIcon : public ITrayIcon
{
    Q_OBJECT
public:
    using ITrayIcon::ITrayIcon;
    bool isAvailable() const override { return available; }
    void add(const QIcon&, const QString& tip) override
    {
        shown = true;
        tip_ = tip;
    }
    void setTip(const QString& tip) override { tip_ = tip; }
    QString tip() const override { return tip_; }
    // The tip outlives removal: tip() still returns the last text. add() does not consult
    // `available`.
    void remove() override { shown = false; }
    bool isShown() const override { return shown; }

    void clickLeft() { Q_EMIT leftButtonDown(QPoint(5, 5)); }

    bool available = true;
    bool shown = false;

private:
    QString tip_;
};

} // namespace keepora
