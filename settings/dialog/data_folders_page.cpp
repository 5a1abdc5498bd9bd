// "Data Folders": the known working folders, which one is current, the import
// source and the zip setting.
#include "common/paths.h"
#include "platform/prompts.h"
#include "settings/dialog/controls.h"
#include "settings/dialog/dialog_services.h"
#include "settings/dialog/folder_rules.h"
#include "settings/dialog/settings_dialog.h"
#include "settings/dialog/settings_pages.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace keepora {

using namespace dialog;

namespace {
// The item has no owner yet; the list takes it over when it is added.
QListWidgetItem* FolderEntry(const QString& folder)
{
    auto* item = new QListWidgetItem(folder);
    // The hint shows the full text of a long path.
    item->setToolTip(folder);
    return item;
}

// A right press selects the entry under the mouse alone, so that the popup
// acts on what the user pointed at.
class FolderList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class does not see right presses, so its handling of extended selection cannot
        // change the result. A right press on the empty area leaves the selection alone, and
        // showPopup() then works with what was selected before.
        if (event->button() == Qt::RightButton) {
            if (QListWidgetItem* item = itemAt(event->position().toPoint())) {
                clearSelection();
                setCurrentItem(item);
                // Depending on the selection mode, setCurrentItem() may move only the current
                // item, so the selection is set explicitly.
                item->setSelected(true);
            }
            return;
        }
        QListWidget::mousePressEvent(event);
    }
    // Enter makes the entry current (itemActivated) and goes no further:
    // it must not also press the dialog's OK.
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class goes first, because it emits itemActivated and may then mark the event as
        // ignored. An ignored key event travels on to the parent, so accept() must have the last
        // word.
        QListWidget::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }
};
} // namespace

DataFoldersPage::DataFoldersPage(TfrmSettings& dialog, const SettingsDialogServices& services)
    : dialog_(dialog), services_(services)
{
    setObjectName(QStringLiteral("tsDataFolders"));
    lbFolders = Named(new FolderList, "lbFolders", Tr("Data folders"));
    // Several folders can be deleted in one go. The commands that need a single folder take the
    // first of the selection.
    lbFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With this policy the list opens no menu itself but emits customContextMenuRequested, which
    // leads to showPopup().
    lbFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    btnAddWorkingFolder = Button("btnAddWorkingFolder", "Add");
    btnAddWorkingFolder->setAccessibleName(Tr("Add data folder"));
    btnDeleteWorkingFolder = Button("btnDeleteWorkingFolder", "Delete");
    btnDeleteWorkingFolder->setAccessibleName(Tr("Delete data folder"));
    txtCurrentFolder = Named(new QLineEdit, "txtCurrentFolder", Tr("Current:"));
    // The field only displays: its text comes from load() or from
    // SetAsCurrentWorkingFolderClick(), which checks the folder first.
    txtCurrentFolder->setReadOnly(true);
    txtImportFrom = Named(new QLineEdit, "txtImportFrom", Tr("Import From:"));
    txtImportFrom->setReadOnly(true);
    btnImportData = Button("btnImportData", "Import Data");
    cbZip = CheckBox("cbZip", "Zip items (local data only, will make things slower)");

    pmFolders = new QMenu(this);
    pmFolders->setObjectName(QStringLiteral("pmFolders"));
    SetAsCurrentWorkingFolder1 = pmFolders->addAction(Tr("Set As Current Working Folder"));
    SetAsCurrentWorkingFolder1->setObjectName(QStringLiteral("SetAsCurrentWorkingFolder1"));
    SetAsImportFromFolder1 = pmFolders->addAction(Tr("Set As Import From Folder"));
    SetAsImportFromFolder1->setObjectName(QStringLiteral("SetAsImportFromFolder1"));

    // Importing and re-packing come with the repository's import; until then
    // their controls show what they are but cannot be used.
    const QString later = Tr("Not available in this version.");
    // A button and a line edit have different pointer types; the casts give the braced list the
    // one element type that the loop needs.
    for (QWidget* control :
         {static_cast<QWidget*>(btnImportData), static_cast<QWidget*>(txtImportFrom)}) {
        control->setEnabled(false);
        control->setToolTip(later);
    }
    SetAsImportFromFolder1->setEnabled(false);
    SetAsImportFromFolder1->setToolTip(later);
    // The zip setting can be changed only when the service for re-packing the folder is present. A
    // disabled box is still loaded and saved, so the stored value survives.
    if (!services_.rezipWorkingFolder) {
        cbZip->setEnabled(false);
        cbZip->setToolTip(later);
    }

    auto* layout = new QGridLayout(this);
    layout->addWidget(lbFolders, 0, 0, 3, 1);
    layout->addWidget(btnAddWorkingFolder, 0, 1);
    layout->addWidget(btnDeleteWorkingFolder, 1, 1);
    layout->setRowStretch(2, 1);
    auto* current = new QGridLayout;
    current->addWidget(Caption("Current:", txtCurrentFolder), 0, 0);
    current->addWidget(txtCurrentFolder, 0, 1);
    current->addWidget(Caption("Import From:", txtImportFrom), 1, 0);
    current->addWidget(txtImportFrom, 1, 1);
    current->addWidget(btnImportData, 1, 2);
    layout->addLayout(current, 3, 0, 1, 2);
    auto* zip = new QHBoxLayout;
    zip->addWidget(cbZip);
    auto* experimental = new QLabel(Tr("EXPERIMENTAL"));
    experimental->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold;"));
    zip->addWidget(experimental);
    zip->addStretch();
    layout->addLayout(zip, 4, 0, 1, 2);
    layout->setColumnStretch(0, 1);

    connect(btnAddWorkingFolder, &QPushButton::clicked, this,
            [this] { btnAddWorkingFolderClick(); });
    connect(btnDeleteWorkingFolder, &QPushButton::clicked, this,
            [this] { btnDeleteWorkingFolderClick(); });
    // A double click, or Enter from the keyboard.
    connect(lbFolders, &QListWidget::itemActivated, this,
            [this] { SetAsCurrentWorkingFolderClick(); });
    connect(lbFolders, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showPopup(at); });
    connect(SetAsCurrentWorkingFolder1, &QAction::triggered, this,
            [this] { SetAsCurrentWorkingFolderClick(); });
    connect(SetAsImportFromFolder1, &QAction::triggered, this,
            [this] { SetAsImportFromFolderClick(); });
    connect(txtCurrentFolder, &QLineEdit::textChanged, txtCurrentFolder, &QWidget::setToolTip);
    connect(txtImportFrom, &QLineEdit::textChanged, txtImportFrom, &QWidget::setToolTip);
}

// Rebuilds the list from the settings and makes sure that it has at least one entry. The other
// methods rely on this: btnDeleteWorkingFolderClick() uses entry 0 without testing for it.
void DataFoldersPage::load(const Settings& settings)
{
    const QString local = services_.folders.localDataFolder();
    cbZip->setChecked(settings.boolValue(keys::ZipFolder));
    lbFolders->clear();
    for (const QString& folder : settings.list(keys::WorkingFolders, {local}))
        lbFolders->addItem(FolderEntry(folder));
    // Entry 0 is always the local data folder.
    if (lbFolders->count() == 0) lbFolders->addItem(FolderEntry(local));
    // The stored text of entry 0 is replaced, whatever it was. With the local folder "/l/", a
    // stored list of "/a/" and "/b/" becomes "/l/" and "/b/". The hint is set as well, since it
    // does not follow the text.
    lbFolders->item(0)->setText(local);
    lbFolders->item(0)->setToolTip(local);
    lbFolders->setCurrentRow(0);
    // The recorded folder wins when the service offers one; otherwise the working folder in use is
    // shown. Filling the field here does not raise ChangedWorkingFolder.
    txtCurrentFolder->setText(services_.recordedWorkingFolder ? services_.recordedWorkingFolder()
                                                              : services_.folders.workingFolder);
}

// Writes the list in its shown order, which keeps the local folder first for the next load(). The
// current folder is not written here; a new choice is only in txtCurrentFolder and announced by
// ChangedWorkingFolder.
void DataFoldersPage::save(Settings& settings) const
{
    settings.setList(keys::WorkingFolders, folders());
    settings.setBool(keys::ZipFolder, cbZip->isChecked());
}

QStringList DataFoldersPage::folders() const
{
    QStringList folders;
    for (int i = 0; i < lbFolders->count(); ++i)
        folders << lbFolders->item(i)->text();
    return folders;
}

void DataFoldersPage::btnAddWorkingFolderClick()
{
    if (!services_.chooseFolder) return;
    const QString chosen = services_.chooseFolder(Tr("Add"));
    if (chosen.isEmpty()) return;
    // The separator is settled before the comparison, so that a folder typed with or without it is
    // not listed twice.
    const QString folder = WithTrailingSeparator(chosen);
    if (folders().contains(folder)) return;
    // An empty text means that the folder can be used. Otherwise the user sees the reason and the
    // list stays as it was.
    const QString problem = WorkingFolderProblem(folder);
    if (!problem.isEmpty()) {
        services_.prompts->showMessage(problem);
        return;
    }
    lbFolders->addItem(FolderEntry(folder));
}

void DataFoldersPage::btnDeleteWorkingFolderClick()
{
    // The local data folder stays.
    lbFolders->item(0)->setSelected(false);
    // selectedItems() returns its own list of pointers, so deleting while looping over it does not
    // disturb the loop. Deleting an item also removes it from the widget.
    for (QListWidgetItem* item : lbFolders->selectedItems())
        delete item;
}

// Serves the double click, the Enter key and the menu. With several folders selected, the first
// one returned counts.
void DataFoldersPage::SetAsCurrentWorkingFolderClick()
{
    const QList<QListWidgetItem*> selected = lbFolders->selectedItems();
    if (selected.isEmpty()) return;
    const QString folder = selected.first()->text();
    // Checked again here, because entries that came from the settings were not checked by load(),
    // and a folder can change after it was added.
    const QString problem = WorkingFolderProblem(folder);
    if (!problem.isEmpty()) {
        services_.prompts->showMessage(problem);
        return;
    }
    txtCurrentFolder->setText(folder);
    // The page only notes the choice and raises the flag; it does not switch the folder itself.
    // The flag comes after the check, so a refused folder leaves both field and flag untouched.
    dialog_.ChangedWorkingFolder = true;
}

void DataFoldersPage::SetAsImportFromFolderClick()
{
    const QList<QListWidgetItem*> selected = lbFolders->selectedItems();
    if (!selected.isEmpty()) txtImportFrom->setText(selected.first()->text());
}

void DataFoldersPage::showPopup(const QPoint& at)
{
    // The menu commands act on the selection, so without one no menu appears.
    if (lbFolders->selectedItems().isEmpty()) return;
    // The position arrives in the coordinates of the viewport, not of the list with its frame, and
    // has to be mapped from there. popup() returns at once; the chosen action reports through its
    // triggered signal.
    pmFolders->popup(lbFolders->viewport()->mapToGlobal(at));
}

} // namespace keepora
