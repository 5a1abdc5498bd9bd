// The main window's side of the content preview: which item it shows, and
// the progress notices it asks for.
#include "app/alert_window.h"
#include "app/main_window.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "common/folders.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QTimer>

namespace keepora {

void TfrmMain::connectPreview()
{
    previewPane->showNotice = [this](const QString& text) {
        if (settings() && settings()->boolValue(keys::ShowProgressPopup))
            awProcessing->showText(text, 0);
    };
    previewPane->closeNotice = [this] { awProcessing->close(); };
}

void TfrmMain::RefreshPreview()
{
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    // Shown once the handler that asked has returned: a capture is on disk
    // before its preview is built, and a burst of changes builds one preview.
    if (previewQueued_) return;
    previewQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        previewQueued_ = false;
        if (session_.closed()) return;
        // A group row (or nothing) focused: nothing to show.
        if (browser->focusedIsGroupRow()) {
            cxGrid1MouseDown(false, Qt::NoButton, {}, true);
            return;
        }
        cxGrid1DBTableView1CellClick(Qt::LeftButton);
    });
}

void TfrmMain::ResetPreview()
{
    fCurrentSelectedRow = -1;
    previewedId_ = 0;
    previewPane->ResetPreview();
}

void TfrmMain::previewItem(qint32 id)
{
    if (id == previewedId_ || !settings()) return;
    const ItemRow* row = session_.items().findById(id);
    if (!row) {
        ResetPreview();
        return;
    }
    previewedId_ = id;
    // A copy: the row may change while the preview lets events run.
    const ItemRow shown = *row;
    previewPane->showItem(shown, previewContext());
}

PreviewContext TfrmMain::previewContext() const
{
    PreviewContext context;
    context.folders = session_.folders();
    context.zipFolder = settings() && settings()->boolValue(keys::ZipFolder);
    context.actionsAllowed = dxNavBar1->actionsTag() == 1;
    return context;
}

} // namespace keepora
