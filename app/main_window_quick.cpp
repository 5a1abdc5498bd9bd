// Quick access's view of the main window: the chosen item made current
// where the window shows it, then copied or opened as the window's own
// actions do.
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QMenu>
#include <QScopeGuard>

namespace keepora {

bool TfrmMain::focusItem(qint32 id, bool endEdit)
{
    return browse_.focusItem(id, endEdit);
}

bool TfrmMain::copyCurrentItem()
{
    CopyToClipboardTag = 1;
    const auto resetTag = qScopeGuard([this] { CopyToClipboardTag = 0; });
    return dxNavBar1CopyClipboardClick(false);
}

void TfrmMain::openCurrentItem()
{
    OpenContent();
}

void TfrmMain::refreshPreview()
{
    browse_.RefreshPreview();
}

} // namespace keepora
