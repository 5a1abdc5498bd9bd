#pragma once

#include <QString>

namespace keepora {

// What the settings dialog needs of the rest of the program while it is
// open: whether a hotkey is free, the main window's glass frame shown at
// once, and the working folder the local data folder records.
class ISettingsHost
{
public:
    virtual ~ISettingsHost() = default;

    // False when another program holds the combination `hotKeyText`
    // describes (as stored, e.g. "CTRL+ALT+K"); this program's own hotkey
    // counts as free.
    virtual bool hotKeyAvailable(const QString& hotKeyText) const = 0;
    // Switches the main window's glass frame on or off now.
    virtual void showGlassFrame(bool on) = 0;
    // The working folder the local data folder's settings file records,
    // which the next start opens.
    virtual QString recordedWorkingFolder() const = 0;
};

} // namespace keepora
