// Quick access's view of the main window: the chosen item made current
// where the window shows it, then copied or opened as the window's own
// actions do.
#include "app/main_window.h"
#include "browse/model/item_search.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>

namespace keepora {

bool TfrmMain::focusItem(qint32 id, bool endEdit)
{
    // A row hidden by a search must be found. Without a search nothing is
    // hidden, and refiltering a large list for nothing would hold up the paste.
    if (browser->search().isActive() || !dxNavBar1->searchBox()->text().isEmpty()) ClearClick();
    if (endEdit && previewPane->editing()) previewPane->endEditing();
    return session_.items().findById(id) && browser->locate(id);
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
    RefreshPreview();
}

} // namespace keepora
