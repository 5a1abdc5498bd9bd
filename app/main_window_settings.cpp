// What the main window itself still follows of a closed settings dialog
// (the dialog and carrying its result over are the SettingsController's),
// and the switch to the working folder chosen there.
#include "app/folder_layout.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "browse/browse_controller.h"
#include "browse/model/item_model.h"
#include "browse/preview/preview_pane.h"
#include "browse/views/item_browser.h"
#include "browse/views/table_view.h"
#include "capture/capture_controller.h"
#include "common/folders.h"
#include "platform/prompts.h"
#include "platform/tray_icon.h"
#include "platform/window_system.h"
#include "repository/container_file.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QMenu>
#include <QToolButton>

namespace keepora {

void TfrmMain::setApplicationMenu(QMenu* menu)
{
    applicationButton->setMenu(menu);
    applicationButton->setPopupMode(QToolButton::InstantPopup);
}

void TfrmMain::applyAcceptedSettings(const QString& dateFormat, const QString& timeFormat)
{
    if (!settings()) return;
    // The "Last Used" display format.
    browse_.browser()->model().setDateTimeFormat(dateFormat, timeFormat);
    // Translating the window comes with the translations.
    // Without a tray host the taskbar entry is the only way back.
    services_.windows->setTaskbarEntryVisible(this, settings()->boolValue(keys::ShowTaskbarEntry) ||
                                                        !services_.tray->isAvailable());
    applyLayoutSetting();
}

void TfrmMain::followStoredSettings()
{
    if (!settings()) return;
    // The file watch, the clipboard's read limit and the preview font follow
    // the stored settings whatever the dialog's result.
    if (capture_) capture_->followSettings();
}

void TfrmMain::switchWorkingFolder()
{
    // Everything of the folder being left is on its disk first.
    session_.flushPendingSave();
    if (session_.ownsTable()) session_.leaveFolder(true);
    // Another program running on the chosen folder keeps it: both writing
    // one item list would lose the other's items.
    const Folders& folders = session_.folders();
    const QString chosen = ReadCurrentWorkingFolder(folders);
    if (chosen != folders.workingFolder && QualifiesAsWorkingFolder(chosen)) {
        if (instance_ && instance_->heldElsewhere(chosen + QLatin1String(kSettingsFolderName) +
                                                  QLatin1Char('/'))) {
            services_.prompts->showMessage(
                Translate(
                    QStringLiteral("Keepora already runs on the folder \"%1\"; it goes on with "
                                   "the current folder."))
                    .arg(chosen));
            return;
        }
    }
    try {
        OpenWorkingFolder(false);
    } catch (const std::exception& e) {
        services_.prompts->showMessage(QString::fromUtf8(e.what()));
    }
    browse_.browser()->tableView()->collapseAll();
    browse_.FocusFirstRecord();
}

} // namespace keepora
