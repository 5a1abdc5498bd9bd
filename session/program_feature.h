#pragma once

namespace keepora {

// A feature of the running program (capture, browsing, quick access,
// reminders, the tray...): a controller that owns its own state and
// windows. The session calls these at the program's turning points, in the
// order the features were added; each has a do-nothing default.
class ProgramFeature
{
public:
    virtual ~ProgramFeature() = default;

    // The working folder's settings, items and icons are loaded: at the
    // start, and again after the user switched to another folder.
    virtual void folderOpened() {}
    // The start-up is through; the program runs from here.
    virtual void started() {}
    // The settings dialog has closed (`accepted` or not): follow the stored
    // settings again.
    virtual void settingsClosed(bool accepted) { (void)accepted; }
    // The close, after the last save: give back what is held outside the
    // program (grabs, windows of its own). Nothing of the folder is written
    // from here on.
    virtual void closing() {}
};

} // namespace keepora
