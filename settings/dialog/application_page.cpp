// "Application": the global hotkey, the quick lists, date and time formats,
// start-up and window behaviour, the sidebar, the login entry and the
// desktop launcher.
#include "settings/dialog/controls.h"
#include "settings/dialog/dialog_services.h"
#include "settings/dialog/settings_dialog.h"
#include "settings/dialog/settings_pages.h"
#include "settings/dialog/start_with_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace keepora {

using namespace dialog;

// Creates the controls first, then arranges them, and connects the signals last. The widgets start
// without a parent; putting them into the layouts of this page makes the page their owner, which
// deletes them with itself. No settings are read here, so the controls show real values only after
// load() and loadHotKey().
ApplicationPage::ApplicationPage(TfrmSettings& dialog, const SettingsDialogServices& services)
    : dialog_(dialog), services_(services)
{
    setObjectName(QStringLiteral("tsApplication"));
    cbHK1 = Combo("cbHK1", {}, Tr("Hot key: first modifier"));
    cbHK2 = Combo("cbHK2", {}, Tr("Hot key: second modifier"));
    cbHK3 = Combo("cbHK3", {}, Tr("Hot key: key"));
    // The boxes go in as first modifier, second modifier, key. This is the same order as the
    // numbers 0, 1 and 2 that the connections below hand to hotKeyBoxChanged().
    hotKeys = HotKeyBoxes{cbHK1, cbHK2, cbHK3};
    hotKeys.fill();
    // A label: screen readers say its text.
    lblHotKeyTaken = new QLabel;
    lblHotKeyTaken->setObjectName(QStringLiteral("lblHotKeyTaken"));
    lblHotKeyTaken->setStyleSheet(QStringLiteral("color: #b00020;"));
    lblHotKeyTaken->setWordWrap(true);
    // Stays hidden until hotKeyBoxChanged() finds a conflict. A hidden widget takes no room in the
    // grid, so row 1 collapses until then.
    lblHotKeyTaken->hide();
    cbLastUsed = CheckBox("cbLastUsed", "Last used");
    cbMostUsed = CheckBox("cbMostUsed", "Most used");
    cbFavorites = CheckBox("cbFavorites", "Favorites");
    // A spin box clamps what it is given: a stored count of 0 shows as 1 and a stored 40 as 25,
    // and the next save() writes the clamped number back.
    seLastUsedCount = Spin("seLastUsedCount", 1, 25, Tr("Last used items"));
    seMostUsedCount = Spin("seMostUsedCount", 1, 25, Tr("Most used items"));
    // These entries are not translated, because the text itself is the stored value: save() writes
    // currentText() and load() looks the same text up again. The order may change freely, but a
    // changed spelling no longer matches settings stored under the old one.
    cbDateFormat = Combo(
        "cbDateFormat",
        {QStringLiteral("dd/mm/yyyy"), QStringLiteral("mm/dd/yyyy"), QStringLiteral("yyyy-mm-dd")},
        Tr("Date/Time format:"));
    cbTimeFormat = Combo("cbTimeFormat", {QStringLiteral("hh:nn"), QStringLiteral("h:nn ampm")},
                         Tr("Time format"));
    cbWizard = CheckBox("cbWizard", "I want to start with a wizard");
    cbStartMinimize = CheckBox("cbStartMinimize", "I want the application to start minimize");
    cbConfirmExit = CheckBox("cbConfirmExit", "I want to confirm the closing of the application");
    cbShowSideBar = CheckBox("cbShowSideBar", "I want the sidebar to be available");
    cbMinimizeX = CheckBox("cbMinimizeX", "When I press X, I want the application to minimize");
    cbStartup = CheckBox("cbStartup", "I want the application to start with Windows");
    // The range is that of one byte; a stored 300 would show, and be saved again, as 255.
    seSidebarTransparency = Spin("seSidebarTransparency", 0, 255, Tr("Sidebar transparency:"));
    cbShowIconsInSidebar = CheckBox("cbShowIconsInSidebar", "Show icons in Sidebar");
    cbTaskbarEntry = CheckBox("cbTaskbarEntry", "Show Taskbar entry");
    cbShowProgressPopup = CheckBox("cbShowProgressPopup", "Show progress popup");
    cbConfirmDelete = CheckBox("cbConfirmDelete", "Confirm delete");
    cxLabel12 = Button("cxLabel12", "Create Desktop shortcut");
    // A real button drawn like a link, so it still takes the keyboard focus and emits clicked().
    cxLabel12->setFlat(true);
    cxLabel12->setCursor(Qt::PointingHandCursor);
    cxLabel12->setStyleSheet(
        QStringLiteral("QPushButton { color: #1a5fb4; text-decoration: underline;"
                       " border: none; text-align: left; }"));

    auto* layout = new QGridLayout(this);
    auto* hotKey = new QHBoxLayout;
    hotKey->addWidget(Caption("Define a hot key:", cbHK1));
    hotKey->addWidget(cbHK1);
    hotKey->addWidget(new QLabel(QStringLiteral("+")));
    hotKey->addWidget(cbHK2);
    hotKey->addWidget(new QLabel(QStringLiteral("+")));
    hotKey->addWidget(cbHK3);
    hotKey->addStretch();
    // Rows 0, 1 and 3 span both columns of the page. Only row 2 is split, with the quick lists on
    // the left and the formats on the right.
    layout->addLayout(hotKey, 0, 0, 1, 2);
    layout->addWidget(lblHotKeyTaken, 1, 0, 1, 2);

    auto* shows =
        Named(new QGroupBox(Tr("Hotkey will show")), "gbHotkeyShows", Tr("Hotkey will show"));
    auto* showsGrid = new QGridLayout(shows);
    showsGrid->addWidget(cbLastUsed, 0, 0);
    showsGrid->addWidget(seLastUsedCount, 0, 1);
    showsGrid->addWidget(cbMostUsed, 1, 0);
    showsGrid->addWidget(seMostUsedCount, 1, 1);
    showsGrid->addWidget(cbFavorites, 2, 0);
    layout->addWidget(shows, 2, 0);

    auto* formats = new QGridLayout;
    formats->addWidget(Caption("Date/Time format:", cbDateFormat), 0, 0);
    formats->addWidget(cbDateFormat, 0, 1);
    formats->addWidget(cbTimeFormat, 0, 2);
    formats->addWidget(Caption("Sidebar transparency:", seSidebarTransparency), 1, 0);
    formats->addWidget(seSidebarTransparency, 1, 1);
    formats->addWidget(cbShowIconsInSidebar, 2, 0, 1, 3);
    formats->addWidget(cbTaskbarEntry, 3, 0, 1, 3);
    formats->addWidget(cbShowProgressPopup, 4, 0, 1, 3);
    formats->addWidget(cbConfirmDelete, 5, 0, 1, 3);
    layout->addLayout(formats, 2, 1);

    auto* behaviour = new QVBoxLayout;
    for (QWidget* box : {static_cast<QWidget*>(cbWizard), static_cast<QWidget*>(cbStartMinimize),
                         static_cast<QWidget*>(cbConfirmExit), static_cast<QWidget*>(cbShowSideBar),
                         static_cast<QWidget*>(cbMinimizeX)})
        behaviour->addWidget(box);
    auto* startup = new QHBoxLayout;
    startup->addWidget(cbStartup);
    startup->addWidget(new QLabel(Tr("(Requires access to the registry)")));
    startup->addStretch();
    behaviour->addLayout(startup);
    behaviour->addWidget(cxLabel12, 0, Qt::AlignLeft);
    layout->addLayout(behaviour, 3, 0, 1, 2);
    // Row 4 holds no widget; it takes the spare height, so that the rows above stay together at
    // the top when the dialog grows.
    layout->setRowStretch(4, 1);

    // Qt emits currentIndexChanged for changes made by code as well as by the user, unless the
    // signals of the box are blocked. Connecting only now keeps hotKeys.fill() above from reaching
    // hotKeyBoxChanged() and raising ChangeHotKey.
    connect(cbHK1, &QComboBox::currentIndexChanged, this, [this] { hotKeyBoxChanged(0); });
    connect(cbHK2, &QComboBox::currentIndexChanged, this, [this] { hotKeyBoxChanged(1); });
    connect(cbHK3, &QComboBox::currentIndexChanged, this, [this] { hotKeyBoxChanged(2); });
    connect(cxLabel12, &QPushButton::clicked, this, [this] { cxLabel12Click(); });
}

// Fills every control except the hot key boxes, which loadHotKey() sets. Both must have run before
// save(), since save() writes the hot key together with the rest.
void ApplicationPage::load(const Settings& settings)
{
    cbLastUsed->setChecked(settings.boolValue(keys::LastUsed));
    cbMostUsed->setChecked(settings.boolValue(keys::MostUsed));
    cbFavorites->setChecked(settings.boolValue(keys::Favorites));
    seLastUsedCount->setValue(settings.intValue(keys::LastUsedCount));
    seMostUsedCount->setValue(settings.intValue(keys::MostUsedCount));
    // findText() returns -1 for a text that is not in the list, and the first entry is chosen
    // then. A stored "dd.mm.yyyy" thus shows as "dd/mm/yyyy", and the next save() stores that. The
    // match is case-sensitive.
    auto selectText = [](QComboBox* box, const QString& text) {
        const int index = box->findText(text);
        box->setCurrentIndex(index < 0 ? 0 : index);
    };
    selectText(cbDateFormat, settings.text(keys::DateFormat));
    selectText(cbTimeFormat, settings.text(keys::TimeFormat));
    cbWizard->setChecked(settings.boolValue(keys::StartWizard));
    cbStartMinimize->setChecked(settings.boolValue(keys::StartMinimize));
    cbConfirmExit->setChecked(settings.boolValue(keys::ConfirmExit));
    cbShowSideBar->setChecked(settings.boolValue(keys::ShowSidebar));
    cbMinimizeX->setChecked(settings.boolValue(keys::MinimizeX));
    seSidebarTransparency->setValue(settings.intValue(keys::SidebarTransparency));
    cbShowIconsInSidebar->setChecked(settings.boolValue(keys::SidebarShowIcons));
    cbTaskbarEntry->setChecked(settings.boolValue(keys::ShowTaskbarEntry));
    cbShowProgressPopup->setChecked(settings.boolValue(keys::ShowProgressPopup));
    cbConfirmDelete->setChecked(settings.boolValue(keys::ConfirmDelete));
}

void ApplicationPage::loadHotKey(const Settings& settings)
{
    // Remembered before the boxes change, because their signals can lead to hotKeyTaken(), which
    // compares against this text.
    storedHotKey_ = settings.text(keys::HotKey);
    hotKeys.load(storedHotKey_);
    // Comes after the boxes are set: while they change one by one, a passing combination could
    // have brought the message up.
    lblHotKeyTaken->hide();
}

// The counterpart of load() and loadHotKey(): each key read there is written here. Nothing is
// checked on the way, so a hot key that is taken would be written too; a caller that wants to
// prevent this asks hotKeyTaken() first.
void ApplicationPage::save(Settings& settings) const
{
    settings.setText(keys::HotKey, hotKeys.text());
    settings.setBool(keys::LastUsed, cbLastUsed->isChecked());
    settings.setBool(keys::MostUsed, cbMostUsed->isChecked());
    settings.setBool(keys::Favorites, cbFavorites->isChecked());
    settings.setInt(keys::LastUsedCount, seLastUsedCount->value());
    settings.setInt(keys::MostUsedCount, seMostUsedCount->value());
    settings.setText(keys::DateFormat, cbDateFormat->currentText());
    settings.setText(keys::TimeFormat, cbTimeFormat->currentText());
    settings.setBool(keys::StartWizard, cbWizard->isChecked());
    settings.setBool(keys::StartMinimize, cbStartMinimize->isChecked());
    settings.setBool(keys::ConfirmExit, cbConfirmExit->isChecked());
    settings.setBool(keys::ShowSidebar, cbShowSideBar->isChecked());
    settings.setBool(keys::MinimizeX, cbMinimizeX->isChecked());
    settings.setInt(keys::SidebarTransparency, seSidebarTransparency->value());
    settings.setBool(keys::SidebarShowIcons, cbShowIconsInSidebar->isChecked());
    settings.setBool(keys::ShowTaskbarEntry, cbTaskbarEntry->isChecked());
    settings.setBool(keys::ShowProgressPopup, cbShowProgressPopup->isChecked());
    settings.setBool(keys::ConfirmDelete, cbConfirmDelete->isChecked());
}

// True only when the availability check is present and refuses the chosen combination. An empty
// key box, the stored hot key or a missing check all give false. The test for the missing check
// stands before the call, so an absent function is not invoked.
bool ApplicationPage::hotKeyTaken() const
{
    const QString text = hotKeys.text();
    // The hotkey the program holds now is its own, not another program's.
    if (cbHK3->currentText().isEmpty() || text == storedHotKey_ || !services_.hotKeyAvailable)
        return false;
    return !services_.hotKeyAvailable(text);
}

void ApplicationPage::hotKeyBoxChanged(int box)
{
    // The rules run first, so that the check below sees the combination as they left it. If they
    // change another box, its signal runs this method again inside this call; both runs end by
    // setting the label from the boxes as they then are.
    hotKeys.applyRules(box);
    // Raised on each change, even one that returns to the stored hot key, and not lowered again on
    // this page.
    dialog_.ChangeHotKey = true;
    const bool taken = hotKeyTaken();
    // The text is emptied when there is no conflict, so the hidden label keeps no outdated
    // message.
    lblHotKeyTaken->setText(
        taken ? Tr("Another program uses this hot key already; choose another one.") : QString());
    lblHotKeyTaken->setVisible(taken);
}

void ApplicationPage::cxLabel12Click()
{
    // The desktop service is optional and is dereferenced below; without it a click does nothing.
    if (services_.desktop)
        CreateDesktopShortcut(services_.programPath, *services_.desktop, services_.prompts);
}

} // namespace keepora
