#pragma once

#include <QtGlobal>

namespace keepora {

// What quick access needs of the rest of the program: the item the user
// chose made current where the main window shows it, and then copied or
// opened as the window's own actions do.
class IQuickAccessHost
{
public:
    virtual ~IQuickAccessHost() = default;

    // Makes the item with `id` current and focused in the main window; a
    // search that hides it is cleared first, and with `endEdit` an edit in
    // the preview ends unsaved. False when the item no longer exists.
    virtual bool focusItem(qint32 id, bool endEdit) = 0;
    // Puts the current item on the clipboard as quick access does (the
    // program in front decides whether a picture goes as a file). True when
    // it went there.
    virtual bool copyCurrentItem() = 0;
    // "Open/Edit" on the current item.
    virtual void openCurrentItem() = 0;
    // Shows the current item in the preview again.
    virtual void refreshPreview() = 0;
};

} // namespace keepora
