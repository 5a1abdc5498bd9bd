#pragma once

#include "platform/window_system.h"

namespace keepora {

// Window-manager services over the X connection Qt opened (EWMH hints and the
// server's stacking order). Without an X connection every call does nothing.
class X11WindowSystem : public IWindowSystem
{
public:
    bool isWindowCovered(const QWidget* window) const override;
    void setTaskbarEntryVisible(QWidget* window, bool visible) override;
    void setGlassFrame(QWidget* window, bool enabled) override;
    QString foregroundWindowTitle() const override;
    QString foregroundProcessName() const override;
    QString fileManagerProcessName() const override;

private:
    mutable bool fileManagerKnown_ = false;
    mutable QString fileManager_;
};

} // namespace keepora
