// The working folder, the item table's persistence, the icon list and the
// settings file as the main window uses them.
#include "app/folder_layout.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/trace.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/views/item_browser.h"
#include "capture/orphaned_content.h"
#include "common/folders.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "platform/session.h"
#include "repository/container_file.h"
#include "repository/icon_list.h"
#include "session/load_report.h"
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
    Folders& folders = session_.folders();
    auto loadSettings = [this](const QString& settingsFolder) {
        QString movedTo;
        if (LoadSettingsFile(settingsFolder, settings()->store(), &movedTo) ==
            SettingsLoad::MovedAside) {
            services_.prompts->showMessage(
                Translate(QStringLiteral("The settings file could not be read. It was kept as "
                                         "\"%1\" and Keepora goes on with default settings."))
                    .arg(movedTo));
        }
    };
    auto reloadTable = [&] {
        session_.items().clear();
        session_.setOwnsTable(false);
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
        const LoadResult result = LoadOwnedTable(session_.items(), folders.settingsFolder,
                                                 services_.session, session_.starting());
        session_.setOwnsTable(true);
        session_.followFolder();
        const LoadReport report = ReportOfLoad(result);
        if (session_.starting())
            startupNotices_ << report.notes;
        else if (!report.notes.isEmpty())
            showStatus(report.notes.join(QLatin1Char(' ')));
        for (const QString& message : report.messages)
            services_.prompts->showMessage(message);
        // The index of contents that recognises repeat copies is built once
        // the window is up, so that neither the window nor the first copy
        // waits for it (a copy that comes sooner builds it itself).
        QTimer::singleShot(250, this, [this] { session_.items().prepareContentIndex(); });
        // The indexes are part of the table itself.
        LoadIconList();
        session_.folderOpened();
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
        browse_.applyBrowsingSettings();
    } catch (...) {
        if (reload) reloadTable();
        throw;
    }
    if (reload) reloadTable();
}

void TfrmMain::adoptOrphanedContent()
{
    const ProgramSession::SaveBatch batch(session_);
    keepora::AdoptOrphanedContent(session_.items(), session_.icons(), session_.contentTypes(),
                                  *services_.shellIcons, session_.folders(),
                                  services_.clock->now());
}

void TfrmMain::LoadIconList()
{
    session_.icons() = IconList();
    session_.contentTypes().clear();
    keepora::LoadIconList(session_.icons(), session_.contentTypes(), *services_.shellIcons,
                          session_.folders().settingsFolder);
}

void TfrmMain::MarkItemUsed(bool showInList)
{
    if (!session_.items().hasCurrent()) return;
    ItemRow row = session_.items().current();
    if (showInList) {
        lvSelected->clear();
        const int type = row.ContentType;
        QIcon icon;
        if (type >= 0 && type < session_.icons().count())
            icon = QIcon(QPixmap::fromImage(session_.icons().at(type)));
        lvSelected->addItem(new QListWidgetItem(icon, row.Caption));
        Trace("visible");
        if (browse_.browser() && browse_.browser()->shownView())
            TraceNextPaint(browse_.browser()->shownView()->viewport(), "painted");
    }
    row.LastUsed = services_.clock->now();
    row.TimesUsed += 1;
    session_.items().post(row);
}

bool TfrmMain::SaveSettings()
{
    return session_.saveSettings();
}

} // namespace keepora
