// The main window's side of the item actions: copying an item back to the
// clipboard and deleting the selected items.
#include "actions/copy_back.h"
#include "actions/deletion.h"
#include "app/main_window.h"
#include "browse/preview/preview_kinds.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "capture/capture_controller.h"
#include "common/folders.h"
#include "platform/clipboard.h"
#include "platform/prompts.h"
#include "platform/window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>

namespace keepora {

void TfrmMain::connectActions()
{
    connect(dxNavBar1, &NavigationPane::entryClicked, this, [this](const QString& caption) {
        if (caption == QLatin1String("Copy To Clipboard"))
            dxNavBar1CopyClipboardClick(false);
        else if (caption == QLatin1String("Delete Selected"))
            dxNavBar1DeleteClick();
    });
    connect(browser, &ItemBrowser::deletePressed, this, [this] { dxNavBar1DeleteClick(); });
    buildItemMenu();
}

bool TfrmMain::dxNavBar1CopyClipboardClick(bool fromAddImage)
{
    if (!settings() || closing()) return false;
    if (!fromAddImage) {
        // Only a focused item row is copied; a group row has no content.
        const qint32 focused = browser->focusedId();
        if (focused == 0 && browser->activeView() == ItemBrowser::View::Table) return false;
        if (focused != 0) session_.items().locate(focused);
    }
    if (!session_.items().hasCurrent()) return false;
    const ItemRow row = session_.items().current();
    previewItem(row.ID);

    CopyBackOptions options;
    options.folders = session_.folders();
    options.zipFolder = settings()->boolValue(keys::ZipFolder);
    options.graphicsStore = settings()->intValue(keys::GraphicsStore);
    options.quickAccess = CopyToClipboardTag == 1;
    if (options.quickAccess) {
        options.foregroundProcess = ForegroundProcessName();
        options.fileManagerProcess = services_.windows->fileManagerProcessName();
    }
    options.isPictureExtension = [](const QString& extension) { return IsImageFile(extension); };
    CopyBackContent content = BuildCopyBackContent(row, options, *services_.prompts);
    // The picture question let other events run: the item may be gone, the
    // program closing.
    if (content.outcome == CopyBackContent::Outcome::Cancelled || closing() || !settings() ||
        !session_.items().locate(row.ID))
        return false;

    const ProgramSession::SaveBatch batch(session_);
    const bool ready = content.outcome == CopyBackContent::Outcome::Ready;
    if (ready) {
        if (capture_) capture_->copyFromWithin() = content.fromWithin;
        services_.clipboard->setMimeData(content.data.release());
        // The capture cycle of this change may have moved the cursor.
        session_.items().locate(row.ID);
    } else {
        if (capture_) capture_->copyFromWithin() = false;
        cxLabel1->setText(content.problem);
    }
    MarkItemUsed(true);
    return ready;
}

QString TfrmMain::ForegroundProcessName() const
{
    return services_.windows->foregroundProcessName();
}

void TfrmMain::dxNavBar1DeleteClick()
{
    if (!settings() || closing()) return;
    if (browser->selectedIds().isEmpty()) return;
    if (settings()->boolValue(keys::ConfirmDelete)) {
        const QString question = Translate(QStringLiteral("Are you sure")) + QStringLiteral("?\n") +
                                 Translate(QStringLiteral("Protected items will remain")) +
                                 QStringLiteral("\n") +
                                 Translate(QStringLiteral("Groups cannot be deleted"));
        if (services_.prompts->ask(question, IPrompts::Buttons::YesNo) != IPrompts::Answer::Yes)
            return;
        // The question let events run: a close, or a capture that moved the
        // selection. What is selected now is what gets deleted.
        if (!settings() || closing()) return;
    }
    // Group rows are never part of the selected items, so they drop out here.
    const QList<qint32> ids = browser->selectedIds();
    DeletionResult result;
    {
        setBusyCursor(true);
        const auto restoreCursor = qScopeGuard([this] { setBusyCursor(false); });
        const ProgramSession::SaveBatch batch(session_);
        result = DeleteItems(session_.items(), ids, session_.folders().workingFolder,
                             settings()->boolValue(keys::ZipFolder));
    }
    if (result.deleted == 0) return;
    if (!result.problems.isEmpty())
        cxLabel1->setText(Translate(QStringLiteral("Some stored files could not be removed")) +
                          QStringLiteral(": ") + result.problems.first());
    fCurrentSelectedRow = -1;
    if (session_.items().totalCount() > 0 && browser->shownCount() > 0)
        FocusFirstRecord();
    else
        ResetPreview();
    emit itemsDeleted();
    session_.announceListsChanged();
}

} // namespace keepora
