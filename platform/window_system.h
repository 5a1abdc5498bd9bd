#pragma once

#include <QString>

class QWidget;

namespace keepora {

// What the program needs of the window manager.
class IWindowSystem
{
public:
    virtual ~IWindowSystem() = default;
    // True when the visible top-level windows stacked above `window` cover
    // every pixel of it.
    virtual bool isWindowCovered(const QWidget* window) const = 0;
    // Shows or hides the window's taskbar entry.
    virtual void setTaskbarEntryVisible(QWidget* window, bool visible) = 0;
    // Switches the translucent ("glass") frame effect of the window.
    virtual void setGlassFrame(QWidget* window, bool enabled) = 0;
    // The title of the window the user works in, trimmed; empty when none.
    virtual QString foregroundWindowTitle() const = 0;
    // The lower-cased file name of the program behind the window the user
    // works in; empty when there is none or its process cannot be read.
    virtual QString foregroundProcessName() const = 0;
    // The lower-cased file name of the desktop's file manager program, which
    // takes pasted pictures as files; empty when none is set up.
    virtual QString fileManagerProcessName() const = 0;
};

} // namespace keepora
