// The main window's side of the item actions: copying an item back to the
// clipboard, deleting the selected items, "Open/Edit" with the edit saved,
// and the group and notes typed into the grid.
#include "actions/copy_back.h"
#include "actions/deletion.h"
#include "app/main_window.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/preview/preview_kinds.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/card_view.h"
#include "browse/views/item_browser.h"
#include "browse/views/navigation_pane.h"
#include "browse/views/table_view.h"
#include "capture/capture_controller.h"
#include "common/folders.h"
#include "common/text_lines.h"
#include "platform/clipboard.h"
#include "platform/prompts.h"
#include "platform/window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>

namespace keepora {

// Hooks the item actions to the widgets that trigger them and builds the item menu last. The
// handlers hold no item of their own: each action looks up the focused, selected or previewed item
// when it runs.
void TfrmMain::connectActions()
{
    // Kept in a member so that OpenContent goes through whatever function is assigned. A false
    // result means the desktop could not open the address, and OpenContent then says so in the
    // status label.
    openWithDesktop = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ItemBrowser* browser = browse_.browser();
    browser->model().postEdit = [this](qint32 id, int column, const QString& value) {
        postItemEdit(id, column, value);
    };
    // The drop-down offers the one list of group names kept in the settings.
    browser->cardView()->cardDelegate()->recentGroups = [this] { return groupList(); };
    browser->tableView()->groupNames = [this] { return groupList(); };
    connect(browse_.navigation(), &NavigationPane::entryClicked, this,
            [this](const QString& caption) {
                // Entries are told apart by their untranslated caption, so renaming one in the
                // pane silently disconnects it here. Captions that match none of the three are
                // ignored by this handler.
                if (caption == QLatin1String("Copy To Clipboard"))
                    dxNavBar1CopyClipboardClick(false);
                else if (caption == QLatin1String("Delete Selected"))
                    dxNavBar1DeleteClick();
                else if (caption == QLatin1String("Open/Edit"))
                    OpenContent();
            });
    connect(browser, &ItemBrowser::deletePressed, this, [this] { dxNavBar1DeleteClick(); });
    connect(browse_.preview(), &PreviewPane::saveChangesClicked, this,
            [this] { SaveEditedContent(); });
    buildItemMenu();
}

// Works in two halves around BuildCopyBackContent, which may ask the user something. The row is
// chosen and copied before it; afterwards the window, the settings and the item are checked again,
// and only then is the clipboard touched.
bool TfrmMain::dxNavBar1CopyClipboardClick(bool fromAddImage)
{
    if (!settings() || closing()) return false;
    if (!fromAddImage) {
        // Only a focused item row is copied; a group row has no content.
        const qint32 focused = browse_.browser()->focusedId();
        // An id of 0 means no item row has the focus. The table view stops here, while the card
        // view goes on with the item table's current row, if there is one.
        if (focused == 0 && browse_.browser()->activeView() == ItemBrowser::View::Table)
            return false;
        if (focused != 0) session_.items().locate(focused);
    }
    if (!session_.items().hasCurrent()) return false;
    // A copy of the row, because the cursor can move during the steps below. Its ID is what brings
    // the cursor back later.
    const ItemRow row = session_.items().current();
    browse_.previewItem(row.ID);

    CopyBackOptions options;
    options.folders = session_.folders();
    options.zipFolder = settings()->boolValue(keys::ZipFolder);
    options.graphicsStore = settings()->intValue(keys::GraphicsStore);
    options.quickAccess = CopyToClipboardTag == 1;
    // The two process names are looked up just for a quick-access copy; an ordinary copy leaves
    // them as CopyBackOptions sets them.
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

    // Lives until the method returns, so the capture cycle set off by the clipboard change and the
    // marking of the item fall into one batch.
    const ProgramSession::SaveBatch batch(session_);
    const bool ready = content.outcome == CopyBackContent::Outcome::Ready;
    if (ready) {
        // Must be set before setMimeData, since the capture cycle of that change may run at once
        // and would find the value of an earlier copy.
        if (capture_) capture_->copyFromWithin() = content.fromWithin;
        // release() gives the data away, so content.data is empty from here on.
        services_.clipboard->setMimeData(content.data.release());
        // The capture cycle of this change may have moved the cursor.
        session_.items().locate(row.ID);
    } else {
        // Nothing reaches the clipboard on this path, so a mark left by an earlier copy is taken
        // back.
        if (capture_) capture_->copyFromWithin() = false;
        cxLabel1->setText(content.problem);
    }
    // Reached after a failed build too: the item is marked used either way, and the return value
    // alone tells the caller whether it was copied.
    MarkItemUsed(true);
    return ready;
}

QString TfrmMain::ForegroundProcessName() const
{
    return services_.windows->foregroundProcessName();
}

// Reads the selection twice: first to avoid asking about nothing, then again after the question
// for the ids that are really deleted.
void TfrmMain::dxNavBar1DeleteClick()
{
    if (!settings() || closing()) return;
    if (browse_.browser()->selectedIds().isEmpty()) return;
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
    const QList<qint32> ids = browse_.browser()->selectedIds();
    DeletionResult result;
    {
        setBusyCursor(true);
        // Locals are destroyed in reverse order, so the batch ends first and the busy cursor still
        // covers whatever work its end brings.
        const auto restoreCursor = qScopeGuard([this] { setBusyCursor(false); });
        const ProgramSession::SaveBatch batch(session_);
        result = DeleteItems(session_.items(), ids, session_.folders().workingFolder,
                             settings()->boolValue(keys::ZipFolder));
    }
    // With nothing deleted, the focus and the preview stay as they are and no signal is sent.
    if (result.deleted == 0) return;
    if (!result.problems.isEmpty())
        cxLabel1->setText(Translate(QStringLiteral("Some stored files could not be removed")) +
                          QStringLiteral(": ") + result.problems.first());
    browse_.forgetSelectedRow();
    // The table can still hold items while the current search or filter shows none. In both cases
    // there is no row to focus, so the preview is emptied.
    if (session_.items().totalCount() > 0 && browse_.browser()->shownCount() > 0)
        browse_.FocusFirstRecord();
    else
        browse_.ResetPreview();
    // Sent after the focus and the preview have moved on, so a slot that looks at the window finds
    // its new state.
    emit itemsDeleted();
    session_.announceListsChanged();
}

// Text and rich text are edited in the preview; every other content type is handed to the desktop.
void TfrmMain::OpenContent()
{
    if (!settings() || !session_.items().locate(browse_.browser()->focusedId())) return;
    const ItemRow row = session_.items().current();
    PreviewPane* preview = browse_.preview();
    if (row.ContentType != IconList::Text && row.ContentType != IconList::RichText) {
        browse_.previewItemAgain(row.ID);
        const QUrl target = preview->openTarget(row, browse_.previewContext());
        // The empty test comes first, so an empty address is never passed to the desktop. Both
        // failures give the same message.
        if (target.isEmpty() || !openWithDesktop(target))
            cxLabel1->setText(Translate(QStringLiteral("Cannot open this item")));
        return;
    }
    // An edit under way is left alone, as previewing the item again could replace what was typed.
    if (preview->editing()) return;
    browse_.previewItemAgain(row.ID);
    if (!preview->beginEditing(row))
        cxLabel1->setText(Translate(QStringLiteral("This text has a line too long to edit here")));
}

// Takes everything it needs from the editor before endEditing, then writes to the previewed item,
// not the focused one, because the focus may have moved meanwhile.
void TfrmMain::SaveEditedContent()
{
    cxLabel1->clear();
    PreviewPane* preview = browse_.preview();
    if (!preview->editing()) return;
    const QString edited = preview->editedText();
    const bool richModified = preview->richTextModified();
    const QByteArray rtf = richModified ? preview->editedRtf() : QByteArray();
    preview->endEditing();
    if (!session_.items().locate(browse_.previewedId())) return;
    ItemRow row = session_.items().current();
    if (row.ContentType == IconList::RichText) {
        if (!richModified) return;
        const QString content = QString::fromLatin1(rtf);
        row.TheContent = content;
        // The size is in units of 1024: Latin-1 gives one character per byte, so 1536 bytes of RTF
        // are stored as 1.5.
        row.ItemSize = content.size() / 1024.0;
        session_.items().post(row);
        browse_.previewItemAgain(row.ID);
        return;
    }
    if (row.ContentType != IconList::Text) return;
    // Kept as a copied text is kept (trimmed, every line ended by CR LF), so
    // that copying the saved text again finds this item.
    const QString trimmed = TrimControl(edited);
    const QString text = WithCrLfLineEnds(trimmed);
    // Compared after trimming and line-end conversion, so an edit that changes no more than those
    // posts nothing. An edit emptied completely is dropped and the stored text stays.
    if (trimmed.isEmpty() || text == row.TheContent) return;
    row.TheContent = text;
    // A first line of 300 characters gives a caption of its first 255.
    row.Caption = FirstLine(text).left(255);
    row.ItemSize = text.size() / 1024.0;
    session_.items().post(row);
    browse_.previewItemAgain(row.ID);
}

// Stores a value typed into the grid. A group is posted only if it differs, and its name is passed
// to groupTyped first; notes are posted even when equal; other columns are ignored.
void TfrmMain::postItemEdit(qint32 id, int column, const QString& value)
{
    if (!session_.items().locate(id)) return;
    ItemRow row = session_.items().current();
    if (column == ItemModel::ColGroup && row.Group != value) {
        row.Group = value;
        groupTyped(value);
    } else if (column == ItemModel::ColGroup)
        return;
    else if (column == ItemModel::ColNotes)
        row.Notes = value;
    else
        return;
    session_.items().post(row);
}

} // namespace keepora
