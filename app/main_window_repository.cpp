// The working folder, the item table's persistence, the icon list and the
// settings file as the main window uses them.
#include "app/folder_layout.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/trace.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "capture/orphaned_content.h"
#include "common/folders.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/session.h"
#include "repository/container_file.h"
#include "repository/icon_list.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/translate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QTimer>
#include <cstdio>

namespace keepora {

namespace {
constexpr qint64 kLongBatchSaveMs = 1000;

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The table of the folder this program now owns, after the leftovers of
// saves there that never finished are gone. While a start reads it, the
// program holds nothing the disk does not: the end of the session ends it
// at once rather than after the start.
LoadResult LoadOwnedTable(ItemTable& table, const QString& settingsFolder, ISession* session,
                          bool starting)
{
    RemoveUnfinishedSaves(settingsFolder);
    if (!session || !starting) return LoadItemTable(table, settingsFolder, LoadFor::Owning);
    session->setEndsAtOnce(true);
    const auto endsLater = qScopeGuard([session] { session->setEndsAtOnce(false); });
    return LoadItemTable(table, settingsFolder, LoadFor::Owning);
}
} // namespace

void TfrmMain::OpenWorkingFolder(bool reload)
{
    const WaitCursor wait;
    Folders& folders = CurrentFolders();
    auto loadSettings = [this](const QString& settingsFolder) {
        QString movedTo;
        if (LoadSettingsFile(settingsFolder, settings_->store(), &movedTo) ==
            SettingsLoad::MovedAside) {
            services_.prompts->showMessage(
                Translate(QStringLiteral("The settings file could not be read. It was kept as "
                                         "\"%1\" and Keepora goes on with default settings."))
                    .arg(movedTo));
        }
    };
    auto reloadTable = [&] {
        cdsClipboardData.clear();
        tableOwned_ = false;
        // A second program on the same folder would capture every copy again
        // and write over the first one's items.
        if (!instance_) {
            instance_ = new SingleInstance(*services_.processes, this);
            connect(instance_, &SingleInstance::showRequested, this, &TfrmMain::bringToFront);
        }
        const SingleInstance::Claim claim = instance_->claim(folders.settingsFolder);
        if (claim == SingleInstance::Claim::OtherRunning) {
            // Ending without a word would leave the user wondering why.
            if (!instance_->problem().isEmpty())
                services_.prompts->showMessage(instance_->problem());
            otherInstance_ = true;
            return;
        }
        // A folder that cannot be written is used all the same, as on a full disk.
        if (claim == SingleInstance::Claim::Unwritable)
            services_.prompts->showMessage(instance_->problem());
        else if (!instance_->problem().isEmpty())
            showStatus(instance_->problem());
        const LoadResult result =
            LoadOwnedTable(cdsClipboardData, folders.settingsFolder, services_.session, creating_);
        tableOwned_ = true;
        if (result.status == LoadStatus::MovedAside) {
            services_.prompts->showMessage(
                Translate(QStringLiteral("The item list could not be read. It was kept as "
                                         "\"%1\" and Keepora starts with an empty list."))
                    .arg(result.movedTo));
        }
        for (const QString& aside : result.setAside) {
            services_.prompts->showMessage(
                Translate(
                    QStringLiteral("Something other than a file of Keepora's (a link, say) stood "
                                   "where the item list is kept. It was set aside as \"%1\", "
                                   "untouched, and nothing was written through it."))
                    .arg(aside));
        }
        if (!result.journalKeptAside.isEmpty()) {
            services_.prompts->showMessage(
                Translate(
                    QStringLiteral("The latest changes to the item list could not all be "
                                   "read. The damaged part was kept as \"%1\"; the changes "
                                   "saved after it were recovered, those in it may be missing."))
                    .arg(result.journalKeptAside));
        }
        // The index of contents that recognises repeat copies is built once
        // the window is up, so that neither the window nor the first copy
        // waits for it (a copy that comes sooner builds it itself).
        QTimer::singleShot(250, this, [this] { cdsClipboardData.prepareContentIndex(); });
        // The indexes are part of the table itself.
        LoadIconList();
        browser->model().iconsChanged();
        try {
            LoadGridLayout();
        } catch (const std::exception& e) {
            // The design layout stays; the user hears why.
            services_.prompts->showMessage(QString::fromUtf8(e.what()));
        }
        CreateSidebar();
    };
    try {
        loadSettings(folders.settingsFolder);
        const QString named = ReadCurrentWorkingFolder(folders);
        if (named != folders.workingFolder && QualifiesAsWorkingFolder(named)) {
            folders.setWorkingFolder(named);
            loadSettings(folders.settingsFolder);
            reload = true;
        }
        // The folder's date and time formats, before its rows arrive: a
        // change afterwards makes every view sort all rows again.
        applyBrowsingSettings();
    } catch (...) {
        if (reload) reloadTable();
        throw;
    }
    if (reload) reloadTable();
}

void TfrmMain::adoptOrphanedContent()
{
    const SaveBatch batch(*this);
    keepora::AdoptOrphanedContent(cdsClipboardData, cxImageList1, contentTypeItems,
                                  *services_.shellIcons, CurrentFolders(), services_.clock->now());
}

void TfrmMain::LoadIconList()
{
    cxImageList1 = IconList();
    contentTypeItems.clear();
    keepora::LoadIconList(cxImageList1, contentTypeItems, *services_.shellIcons,
                          CurrentFolders().settingsFolder);
}

void TfrmMain::MarkItemUsed(bool showInList)
{
    if (!cdsClipboardData.hasCurrent()) return;
    ItemRow row = cdsClipboardData.current();
    if (showInList) {
        lvSelected->clear();
        const int type = row.ContentType;
        QIcon icon;
        if (type >= 0 && type < cxImageList1.count())
            icon = QIcon(QPixmap::fromImage(cxImageList1.at(type)));
        lvSelected->addItem(new QListWidgetItem(icon, row.Caption));
        Trace("visible");
        if (browser && browser->shownView())
            TraceNextPaint(browser->shownView()->viewport(), "painted");
    }
    row.LastUsed = services_.clock->now();
    row.TimesUsed += 1;
    cdsClipboardData.post(row);
}

bool TfrmMain::SaveSettings()
{
    if (!settings_) return false;
    return keepora::SaveSettings(CurrentFolders().settingsFolder, *settings_, *services_.prompts);
}

void TfrmMain::saveItemTable()
{
    // Nothing is written after the close: the table is emptied there.
    if (closed_) return;
    saveDirty_ = true;
    // Inside a batch the save waits for its end, unless the batch has run
    // for a second since it last saved: a long batch saves as it goes.
    if (saveDeferral_ > 0 && lastBatchSave_.isValid() &&
        lastBatchSave_.elapsed() < kLongBatchSaveMs)
        return;
    flushPendingSave();
}

void TfrmMain::flushPendingSave()
{
    if (!saveDirty_ || closed_) return;
    saveDirty_ = false;
    writeItemTable();
    if (saveDeferral_ > 0) lastBatchSave_.start();
}

void TfrmMain::writeItemTable()
{
    // The icons the rows name are on disk before the rows are.
    if (cxImageList1.hasUnsavedIcons()) SaveIconList(cxImageList1, CurrentFolders().settingsFolder);
    if (SaveItemTable(cdsClipboardData, CurrentFolders().settingsFolder)) {
        Trace("durable");
    } else {
        // The table in memory is intact and the next change writes it again;
        // the user should still know that the disk copy is behind.
        cxLabel1->setText(Translate(QStringLiteral("Keepora could not save the item list; it "
                                                   "tries again at the next change.")));
    }
}

} // namespace keepora
