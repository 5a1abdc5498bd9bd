// "Personalization": name, glass effect, versions, layout, age limit, the
// capture sound, double-click action and the size limits.
#include "platform/prompts.h"
#include "platform/sound.h"
#include "settings/dialog/controls.h"
#include "settings/dialog/dialog_services.h"
#include "settings/dialog/settings_pages.h"
#include "settings/dialog/sound_file.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace keepora {

using namespace dialog;

namespace {
constexpr int kNameLength = 25;
// Upper end of the day, item and KB boxes, which still fits a 32-bit int (2147483647). Despite the
// name, the value the labels give for no limit is 0.
constexpr int kUnlimited = 999999999;
// Passed to playAndWait() in milliseconds, so 15 seconds.
constexpr int kSoundTimeoutMs = 15000;
} // namespace

// Builds and connects the controls. Values come from load(), and loadSoundFile() has to follow it,
// because it judges the text that load() puts into beSoundFile.
PersonalizationPage::PersonalizationPage(TfrmSettings&, const SettingsDialogServices& services)
    : services_(services)
{
    setObjectName(QStringLiteral("tsPersonalization"));
    txtYourName = Named(new QLineEdit, "txtYourName", Tr("My name is:"));
    // The limit also cuts text set by the program: a stored name of 30 characters is shown with
    // its first 25, and save() then writes those.
    txtYourName->setMaxLength(kNameLength);
    cbAero = CheckBox("cbAero", "Aero effect");
    seFileVersions = Spin("seFileVersions", 1, 50, Tr("Versions to keep:"));
    // The position in the list is the number save() stores: 0 for horizontal, 1 for vertical.
    // Reordering the entries would change the meaning of settings already stored; the same holds
    // for cbDCOptions.
    cbLayout = Combo("cbLayout", {Tr("Horizontal Layout"), Tr("Vertical Layout")}, Tr("Layout"));
    seOlderThanDays = Spin("seOlderThanDays", 0, kUnlimited, Tr("Delete items older than:"));
    cbPlaySound =
        CheckBox("cbPlaySound", "When an action occurs, please play the following sound file:");
    beSoundFile = Named(new QLineEdit, "beSoundFile", Tr("Sound file"));
    // Read-only, so the text comes from the settings or from chooseSoundFile() and never from
    // typing.
    beSoundFile->setReadOnly(true);
    btnChooseSound = Named(new QToolButton, "btnChooseSound", Tr("Choose sound file"));
    btnChooseSound->setText(QStringLiteral("..."));
    btnPlaySound = Named(new QToolButton, "btnPlaySound", Tr("Play sound file"));
    btnPlaySound->setText(QStringLiteral("\u25B6"));
    cbDCOptions = Combo("cbDCOptions", {Tr("Copy to clipboard"), Tr("Open/Edit content")},
                        Tr("When I doubleclick an item, please: "));
    seLimitItems = Spin("seLimitItems", 0, kUnlimited, Tr("Items"));
    seLimitKB = Spin("seLimitKB", 0, kUnlimited, Tr("KB"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(Caption("My name is:", txtYourName), 0, 0);
    grid->addWidget(txtYourName, 0, 1);
    grid->addWidget(cbAero, 0, 2);
    grid->addWidget(Caption("Versions to keep:", seFileVersions), 1, 0);
    grid->addWidget(seFileVersions, 1, 1);
    grid->addWidget(cbLayout, 1, 2);
    grid->addWidget(Caption("Delete items older than:", seOlderThanDays), 2, 0);
    auto* days = new QHBoxLayout;
    days->addWidget(seOlderThanDays, 1);
    days->addWidget(new QLabel(Tr("days")));
    grid->addLayout(days, 2, 1);
    grid->addWidget(new QLabel(Tr("0 means unlimit")), 2, 2);
    grid->addWidget(cbPlaySound, 3, 0, 1, 3);
    auto* sound = new QHBoxLayout;
    sound->addWidget(beSoundFile, 1);
    sound->addWidget(btnChooseSound);
    sound->addWidget(btnPlaySound);
    grid->addLayout(sound, 4, 0, 1, 3);
    grid->addWidget(Caption("When I doubleclick an item, please: ", cbDCOptions), 5, 0);
    grid->addWidget(cbDCOptions, 5, 1, 1, 2);
    auto* limits = Named(new QGroupBox(Tr("Limits")), "gbLimits", Tr("Limits"));
    auto* limitsGrid = new QGridLayout(limits);
    limitsGrid->addWidget(seLimitItems, 0, 0);
    limitsGrid->addWidget(Caption("Items", seLimitItems), 0, 1);
    limitsGrid->addWidget(seLimitKB, 0, 2);
    limitsGrid->addWidget(Caption("KB", seLimitKB), 0, 3);
    limitsGrid->addWidget(new QLabel(Tr("0 means unlimit")), 0, 4);
    auto* note = new QLabel(Tr("When the limit is reached, oldest items that are not protected "
                               "will be deleted. KB limit is approximate."));
    note->setWordWrap(true);
    limitsGrid->addWidget(note, 1, 0, 1, 5);
    grid->addWidget(limits, 6, 0, 1, 3);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);

    // toggled also fires when the program changes the tick, so unticking in loadSoundFile() greys
    // out the field and the choose button too. The play button is not tied to the box: it depends
    // on whether there is a file to play.
    connect(cbPlaySound, &QCheckBox::toggled, beSoundFile, &QWidget::setEnabled);
    connect(cbPlaySound, &QCheckBox::toggled, btnChooseSound, &QWidget::setEnabled);
    connect(btnChooseSound, &QToolButton::clicked, this, [this] { chooseSoundFile(); });
    connect(btnPlaySound, &QToolButton::clicked, this, [this] { playSoundFile(); });
}

void PersonalizationPage::load(const Settings& settings)
{
    txtYourName->setText(settings.text(keys::UserName));
    cbAero->setChecked(settings.boolValue(keys::Aero));
    seFileVersions->setValue(settings.intValue(keys::FileVersionsToKeep));
    cbLayout->setCurrentIndex(IndexFor(cbLayout, settings.intValue(keys::Layout)));
    seOlderThanDays->setValue(settings.intValue(keys::OlderThanDays));
    cbPlaySound->setChecked(settings.boolValue(keys::PlaySound));
    beSoundFile->setText(settings.text(keys::SoundFile));
    cbDCOptions->setCurrentIndex(IndexFor(cbDCOptions, settings.intValue(keys::DoubleClickOption)));
    seLimitItems->setValue(settings.intValue(keys::LimitItems));
    seLimitKB->setValue(settings.intValue(keys::LimitKB));
    // toggled fires only on a real change. A new box is unticked, so loading a stored "off" sends
    // no signal and the field would stay enabled without these two lines.
    beSoundFile->setEnabled(cbPlaySound->isChecked());
    btnChooseSound->setEnabled(cbPlaySound->isChecked());
}

// Accepts the stored sound only if it is a relative name that leads to an existing file.
// "ding.wav" is looked up with the settings folder, while "/tmp/ding.wav" is refused even if it
// exists. Run it after load() and not after a choice by the user: a newly chosen absolute path
// would be cleared.
void PersonalizationPage::loadSoundFile()
{
    const QString text = beSoundFile->text();
    const bool present =
        !text.isEmpty() &&
        QFileInfo(SoundFilePath(text, services_.folders.settingsFolder)).isFile() &&
        !QDir::isAbsolutePath(text);
    if (!present) {
        // A sound that cannot be found also loses its tick, so a later save() stores PlaySound as
        // off.
        cbPlaySound->setChecked(false);
        beSoundFile->clear();
    }
    btnPlaySound->setEnabled(present);
}

void PersonalizationPage::save(Settings& settings) const
{
    settings.setText(keys::UserName, txtYourName->text());
    settings.setBool(keys::Aero, cbAero->isChecked());
    settings.setInt(keys::FileVersionsToKeep, seFileVersions->value());
    settings.setInt(keys::Layout, cbLayout->currentIndex());
    settings.setInt(keys::OlderThanDays, seOlderThanDays->value());
    settings.setBool(keys::PlaySound, cbPlaySound->isChecked());
    settings.setInt(keys::DoubleClickOption, cbDCOptions->currentIndex());
    settings.setInt(keys::LimitItems, seLimitItems->value());
    settings.setInt(keys::LimitKB, seLimitKB->value());
    // "SoundFile" is the sound step's (CommitSoundFile).
}

// Puts a chosen file into the field without storing it. A cancel, a refused file or an absent
// chooser leaves the earlier text and the play button as they were.
void PersonalizationPage::chooseSoundFile()
{
    if (!services_.chooseFile) return;
    const QString path =
        services_.chooseFile(Tr("Sound file"), QStringLiteral("MP3 (*.mp3);;WAV (*.wav)"));
    if (path.isEmpty()) return;
    const QString problem = SoundFileProblem(path);
    if (!problem.isEmpty()) {
        services_.prompts->showMessage(problem);
        return;
    }
    beSoundFile->setText(path);
    // The path is tested directly, without the settings folder, since the choice has just been
    // made and may lie anywhere on the disk.
    btnPlaySound->setEnabled(QFileInfo(path).isFile());
}

void PersonalizationPage::playSoundFile()
{
    const QString path = SoundFilePath(beSoundFile->text(), services_.folders.settingsFolder);
    // The file is tested again because it may have disappeared since the button was enabled.
    // Without a file or a player the click does nothing.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !services_.sound) return;
    // The sound plays to its end; the dialog does not take input meanwhile.
    btnPlaySound->setEnabled(false);
    // Disabling the page blocks all its controls at once. Enabling it again gives back only those
    // not switched off individually, so a choose button greyed out by an unticked box stays grey.
    setEnabled(false);
    services_.sound->playAndWait(path, kSoundTimeoutMs);
    setEnabled(true);
    // Needed besides enabling the page, because the button was also switched off on its own and
    // would otherwise stay grey.
    btnPlaySound->setEnabled(true);
}

} // namespace keepora
