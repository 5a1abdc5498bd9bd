// "Sources": clipboard and file capture, with the extensions and folders
// that file capture watches.
#include "common/paths.h"
#include "platform/prompts.h"
#include "settings/dialog/check_list.h"
#include "settings/dialog/controls.h"
#include "settings/dialog/dialog_services.h"
#include "settings/dialog/folder_rules.h"
#include "settings/dialog/settings_pages.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/value_codecs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace keepora {

using namespace dialog;

// Makes the controls, lays them out and connects them, but reads no settings; the dialog calls
// load once all pages exist. The services are kept by reference and used only when a folder is
// added or a message has to be shown.
SourcesPage::SourcesPage(const SettingsDialogServices& services) : services_(services)
{
    setObjectName(QStringLiteral("tsSources"));
    cbClipboard = CheckBox("cbClipboard", "Clipboard");
    cbShell = CheckBox("cbShell", "Shell changes");
    gbExtensions = Named(new QGroupBox(Tr("Extensions")), "gbExtensions", Tr("Extensions"));
    clbExtensions = Named(new QListWidget, "clbExtensions", Tr("Extensions"));
    beNewExtension = Named(new QLineEdit, "beNewExtension", Tr("New extension"));
    btnAddExtension = Named(new QToolButton, "btnAddExtension", Tr("Add extension"));
    btnAddExtension->setText(QStringLiteral("+"));
    // The field starts empty and textChanged comes only with a change, so the first state has to
    // be set by hand.
    btnAddExtension->setEnabled(false);
    btnAllExtensions = Button("btnAllExtensions", "All");
    // The page has two buttons labelled "All" and two labelled "None"; the accessible names tell
    // them apart for a screen reader.
    btnAllExtensions->setAccessibleName(Tr("All extensions"));
    btnNoneExtensions = Button("btnNoneExtensions", "None");
    btnNoneExtensions->setAccessibleName(Tr("No extensions"));
    gbFolders = Named(new QGroupBox(Tr("Folders")), "gbFolders", Tr("Folders"));
    clbFolders = Named(new QListWidget, "clbFolders", Tr("Folders"));
    btnAddFolder = Button("btnAddFolder", "Add");
    btnAddFolder->setAccessibleName(Tr("Add folder"));
    btnAllFolders = Button("btnAllFolders", "All");
    btnAllFolders->setAccessibleName(Tr("All folders"));
    btnNoneFolders = Button("btnNoneFolders", "None");
    btnNoneFolders->setAccessibleName(Tr("No folders"));
    lblEveryFolder = Named(
        new QLabel(Tr("With no folder ticked, Keepora keeps the files you save anywhere in your "
                      "home folder, except in hidden folders (.config, .cache, .local, ...) and "
                      "below them, in your desktop's folders for settings, caches and program "
                      "data, and in its own data folder. A name beginning with a dot is never "
                      "kept. A ticked folder keeps the files in it, not those in its subfolders.")),
        "lblEveryFolder", Tr("What every folder covers"));
    // It wraps to the width the lists give it, and never widens the dialog.
    QSizePolicy wrapped(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Lets the layout ask how tall the wrapped text is at the width it got, so the label can grow
    // in height when the column is narrow.
    wrapped.setHeightForWidth(true);
    lblEveryFolder->setSizePolicy(wrapped);
    lblEveryFolder->setWordWrap(true);

    auto* extensions = new QGridLayout(gbExtensions);
    // The list spans three columns, as the folder list does in its own grid, where the three
    // buttons below fill one column each.
    extensions->addWidget(clbExtensions, 0, 0, 1, 3);
    auto* add = new QHBoxLayout;
    add->addWidget(beNewExtension, 1);
    add->addWidget(btnAddExtension);
    extensions->addLayout(add, 1, 0, 1, 3);
    extensions->addWidget(btnAllExtensions, 2, 0);
    extensions->addWidget(btnNoneExtensions, 2, 1);
    auto* folders = new QGridLayout(gbFolders);
    folders->addWidget(clbFolders, 0, 0, 1, 3);
    folders->addWidget(btnAddFolder, 1, 0);
    folders->addWidget(btnAllFolders, 1, 1);
    folders->addWidget(btnNoneFolders, 1, 2);
    folders->addWidget(lblEveryFolder, 2, 0, 1, 3);

    auto* layout = new QGridLayout(this);
    auto* sources = new QHBoxLayout;
    sources->addWidget(cbClipboard);
    sources->addWidget(cbShell);
    sources->addStretch();
    layout->addLayout(sources, 0, 0, 1, 2);
    layout->addWidget(gbExtensions, 1, 0);
    layout->addWidget(gbFolders, 1, 1);
    // With stretch factors of 2 and 1 the folders get about two thirds of the width and the
    // extensions one third.
    layout->setColumnStretch(1, 2);
    layout->setColumnStretch(0, 1);

    // The groups and everything in them follow the file capture box.
    connect(cbShell, &QCheckBox::toggled, gbExtensions, &QWidget::setEnabled);
    connect(cbShell, &QCheckBox::toggled, gbFolders, &QWidget::setEnabled);
    connect(beNewExtension, &QLineEdit::textChanged, this,
            [this](const QString& text) { btnAddExtension->setEnabled(!text.isEmpty()); });
    // Return in the field does not pass through the button, so the button being disabled does not
    // stop it and the empty text is tested again here.
    connect(beNewExtension, &QLineEdit::returnPressed, this, [this] {
        if (!beNewExtension->text().isEmpty()) addExtension();
    });
    connect(btnAddExtension, &QToolButton::clicked, this, [this] { addExtension(); });
    // The All and None buttons change only the ticks in the list; the settings see them when save
    // runs.
    connect(btnAllExtensions, &QPushButton::clicked, this,
            [this] { TickAll(clbExtensions, true); });
    connect(btnNoneExtensions, &QPushButton::clicked, this,
            [this] { TickAll(clbExtensions, false); });
    connect(btnAddFolder, &QPushButton::clicked, this, [this] { btnAddFolderClick(); });
    connect(btnAllFolders, &QPushButton::clicked, this, [this] { TickAll(clbFolders, true); });
    connect(btnNoneFolders, &QPushButton::clicked, this, [this] { TickAll(clbFolders, false); });
}

// Fills each list with its entries first and then applies the stored ticks to them. Entries and
// ticks come from separate keys, so the order cannot be turned round.
void SourcesPage::load(const Settings& settings)
{
    cbClipboard->setChecked(settings.boolValue(keys::ClipboardAsSource));
    cbShell->setChecked(settings.boolValue(keys::ShellAsSource));
    // The toggled signal comes only when the box changes. A new box is unticked, so loading "off"
    // sends no signal and the groups would stay enabled without these two calls.
    gbExtensions->setEnabled(cbShell->isChecked());
    gbFolders->setEnabled(cbShell->isChecked());

    const QStringList offered = settings.list(keys::ExtensionsList);
    // With no stored list the built-in extensions are offered, and the stored selection is not
    // read at all. It is used only together with a stored list.
    if (offered.isEmpty()) {
        SetCheckListEntries(clbExtensions, BuiltInExtensions(), true);
    } else {
        SetCheckListEntries(clbExtensions, offered, false);
        const QString selected = settings.text(keys::SelectedExtensions);
        if (!selected.isEmpty()) TickFromCheckedList(clbExtensions, selected);
    }
    // Folders have no built-in entries: with nothing stored the list stays empty, the case
    // lblEveryFolder explains.
    SetCheckListEntries(clbFolders, settings.list(keys::FoldersList), false);
    const QString selectedFolders = settings.text(keys::SelectedFolders);
    if (!selectedFolders.isEmpty()) TickFromCheckedList(clbFolders, selectedFolders);
}

// Writes the entries and the ticked ones apart. With "/a/" and "/b/" listed and only "/b/" ticked,
// the folder list holds both and the selection holds "/b/". The state of cbShell is not asked, so
// the lists are also written while their groups are disabled, and they are there again when file
// capture is switched back on.
void SourcesPage::save(Settings& settings) const
{
    settings.setBool(keys::ClipboardAsSource, cbClipboard->isChecked());
    settings.setBool(keys::ShellAsSource, cbShell->isChecked());
    settings.setList(keys::ExtensionsList, CheckListEntries(clbExtensions));
    settings.setText(keys::SelectedExtensions, JoinCheckedList(TickedEntries(clbExtensions)));
    settings.setList(keys::FoldersList, CheckListEntries(clbFolders));
    settings.setText(keys::SelectedFolders, JoinCheckedList(TickedEntries(clbFolders)));
}

// Reached from the "+" button and from Return in the field. Only the list changes here; the
// settings get the new entry when OK runs save.
void SourcesPage::addExtension()
{
    QString problem;
    // The normalized form is what enters the list, not the text as typed. An empty result means
    // the input was refused, and `problem` then holds the message for the user.
    const QString extension = NormalizeExtension(beNewExtension->text(), &problem);
    if (extension.isEmpty()) {
        services_.prompts->showMessage(problem);
        // The refused text stays in the field, so the user can correct it instead of typing it
        // again.
        beNewExtension->setFocus();
        return;
    }
    AddCheckListEntry(clbExtensions, extension);
    // Clearing the field also disables the "+" button, through the textChanged connection.
    beNewExtension->clear();
}

// Asks for a folder, checks it and adds it to the list. A missing chooser and a cancelled one both
// end it without a message; a folder that cannot be watched is reported and not added.
void SourcesPage::btnAddFolderClick()
{
    if (!services_.chooseFolder) return;
    const QString chosen = services_.chooseFolder(Tr("Add"));
    if (chosen.isEmpty()) return;
    // The separator is added before the check and before the entry is made, so the folder is
    // tested in the form in which it is stored: "/home/docs" becomes "/home/docs/".
    const QString folder = WithTrailingSeparator(chosen);
    if (!CanWatchFolder(folder, services_.folders)) {
        services_.prompts->showMessage(
            Translate(QStringLiteral("\"%1\" cannot be watched: it does not exist or is one of "
                                     "Keepora's own folders."))
                .arg(folder));
        return;
    }
    // The folder is in the list only until save runs on OK; closing with Cancel drops it.
    AddCheckListEntry(clbFolders, folder);
}

} // namespace keepora
