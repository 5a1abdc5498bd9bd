// "Clipboard": what the capture keeps, the size limits, the preview font and
// the applications whose copies are not kept.
#include "capture/exclusion_patterns.h"
#include "settings/dialog/controls.h"
#include "settings/dialog/dialog_services.h"
#include "settings/dialog/settings_pages.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace keepora {

using namespace dialog;

namespace {
// The upper bound of the two KB boxes, well inside a 32-bit int. Nothing on this page treats the
// value specially; larger stored sizes are clamped to it.
constexpr int kUnlimited = 999999999;
constexpr int kWarnLimitMax = 999999;
} // namespace

ClipboardPage::ClipboardPage(const SettingsDialogServices& services) : services_(services)
{
    setObjectName(QStringLiteral("tsClipboard"));
    cbText = CheckBox("cbText", "Text");
    cbGraphics = CheckBox("cbGraphics", "Graphics");
    // save() stores the index, not the translated text: 0 is Ask, 1 is Image, 2 is File. The order
    // is therefore part of the stored format, and a new entry belongs at the end. The same holds
    // for cbHTMLStore below.
    cbGraphicsStore = Combo("cbGraphicsStore", {Tr("Ask"), Tr("Image"), Tr("File")}, Tr("Store:"));
    cbFiles = CheckBox("cbFiles", "Files");
    seFileSize = Spin("seFileSize", 0, kUnlimited, Tr("Files: only when size < KB"));
    cbFolders = CheckBox("cbFolders", "Folders");
    seFolderSize = Spin("seFolderSize", 0, kUnlimited, Tr("Folders: only when size < KB"));
    cbEmails = CheckBox("cbEmails", "Emails");
    cbURLs = CheckBox("cbURLs", "URLs");
    cbRTF = CheckBox("cbRTF", "RTF");
    cbHTML = CheckBox("cbHTML", "HTML");
    cbHTMLStore = Combo("cbHTMLStore", {Tr("HTML"), Tr("TEXT"), Tr("Both")}, Tr("Keep:"));
    // Values outside 6 to 76 are clamped on load: a stored 100 shows as 76, and the next save()
    // writes 76.
    seClippedTextSize = Spin("seClippedTextSize", 6, 76, Tr("Clipped text size:"));
    seWarnLimit = Spin("seWarnLimit", 0, kWarnLimitMax,
                       Tr("If no limits were set, Warn if files/folders are larger than:"));
    mApps = Named(new QPlainTextEdit, "mApps", Tr("Apps not to store:"));
    // Tab moves on to the next control instead of inserting a tab character, so keyboard users can
    // leave the field.
    mApps->setTabChangesFocus(true);
    btnForbiddenApps = Named(new QPushButton(QStringLiteral("...")), "btnForbiddenApps",
                             Tr("Choose an application not to store"));

    auto* keep =
        Named(new QGroupBox(Tr("Keepora should keep:")), "gbKeep", Tr("Keepora should keep:"));
    auto* grid = new QGridLayout(keep);
    grid->addWidget(cbText, 0, 0);
    grid->addWidget(cbEmails, 0, 1);
    grid->addWidget(cbURLs, 0, 2);
    grid->addWidget(cbRTF, 0, 3);
    grid->addWidget(cbGraphics, 1, 0);
    grid->addWidget(Caption("Store:", cbGraphicsStore), 1, 1);
    grid->addWidget(cbGraphicsStore, 1, 2);
    grid->addWidget(cbHTML, 2, 0);
    grid->addWidget(Caption("Keep:", cbHTMLStore), 2, 1);
    grid->addWidget(cbHTMLStore, 2, 2);
    grid->addWidget(cbFiles, 3, 0);
    grid->addWidget(Caption("Only when size <", seFileSize), 3, 1);
    grid->addWidget(seFileSize, 3, 2);
    grid->addWidget(new QLabel(Tr("KB")), 3, 3);
    grid->addWidget(cbFolders, 4, 0);
    grid->addWidget(Caption("Only when size <", seFolderSize), 4, 1);
    grid->addWidget(seFolderSize, 4, 2);
    grid->addWidget(new QLabel(Tr("KB")), 4, 3);
    grid->addWidget(Caption("Clipped text size:", seClippedTextSize), 5, 0);
    grid->addWidget(seClippedTextSize, 5, 1);
    grid->addWidget(new QLabel(Tr("px")), 5, 2);
    auto* warn =
        Caption("If no limits were set, Warn if files/folders are larger than:", seWarnLimit);
    // This caption is long; without wrapping, its single line would set the minimum width of the
    // page.
    warn->setWordWrap(true);
    grid->addWidget(warn, 6, 0, 1, 2);
    grid->addWidget(seWarnLimit, 6, 2);
    grid->addWidget(new QLabel(Tr("MB")), 6, 3);

    auto* apps = new QVBoxLayout;
    auto* appsHeader = new QHBoxLayout;
    appsHeader->addWidget(Caption("Apps not to store:", mApps), 1);
    appsHeader->addWidget(btnForbiddenApps);
    apps->addLayout(appsHeader);
    apps->addWidget(mApps, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(keep, 3);
    layout->addLayout(apps, 2);

    // A size box can be edited only while its kind is kept. Disabling it leaves the number in
    // place, and save() still writes it, so it is there again when the box is ticked later.
    connect(cbFiles, &QCheckBox::toggled, seFileSize, &QWidget::setEnabled);
    connect(cbFolders, &QCheckBox::toggled, seFolderSize, &QWidget::setEnabled);
    connect(btnForbiddenApps, &QPushButton::clicked, this, [this] { addForbiddenApp(); });
}

void ClipboardPage::load(const Settings& settings)
{
    cbText->setChecked(settings.boolValue(keys::CopyText));
    cbGraphics->setChecked(settings.boolValue(keys::CopyGraphics));
    // IndexFor() turns an index outside the list into the first entry: a stored 7 selects Ask, as
    // only 0 to 2 exist.
    cbGraphicsStore->setCurrentIndex(
        IndexFor(cbGraphicsStore, settings.intValue(keys::GraphicsStore)));
    cbFiles->setChecked(settings.boolValue(keys::CopyFiles));
    seFileSize->setValue(settings.intValue(keys::FileSize));
    cbFolders->setChecked(settings.boolValue(keys::CopyFolders));
    seFolderSize->setValue(settings.intValue(keys::FolderSize));
    cbEmails->setChecked(settings.boolValue(keys::CopyEmails));
    cbURLs->setChecked(settings.boolValue(keys::CopyURLs));
    cbRTF->setChecked(settings.boolValue(keys::CopyRTF));
    cbHTML->setChecked(settings.boolValue(keys::CopyHTML));
    cbHTMLStore->setCurrentIndex(IndexFor(cbHTMLStore, settings.intValue(keys::HTMLStore)));
    seClippedTextSize->setValue(settings.intValue(keys::ClippedTextSize));
    seWarnLimit->setValue(settings.intValue(keys::WarnLimit));
    // One entry per line, the form that appsProblem() and save() split up again.
    mApps->setPlainText(settings.list(keys::AppsNotToStore).join(QLatin1Char('\n')));
    // Needed beside the connections: toggled() is emitted only when the state changes. If cbFiles
    // is unticked already and loads as unticked, no signal comes and seFileSize would stay
    // enabled.
    seFileSize->setEnabled(cbFiles->isChecked());
    seFolderSize->setEnabled(cbFolders->isChecked());
}

// Checks the lines from the top and stops at the first unreadable one, returning its description
// for the caller to show; a null text means that every line passed. It moves the cursor of the
// edit although it is const, as the widget is reached through a pointer. save() does not check the
// entries, so this has to be asked before it.
QString ClipboardPage::appsProblem() const
{
    const QStringList lines = mApps->toPlainText().split(QLatin1Char('\n'));
    // The position of the current line in the whole document. The plain text has one character per
    // line break, as the document does, so these offsets also fit QTextCursor.
    qsizetype lineStart = 0;
    for (const QString& line : lines) {
        const QString entry = line.trimmed();
        if (const std::optional<ExclusionEntryProblem> problem = ExclusionEntryCheck(entry)) {
            // The cursor goes where the pattern stopped being readable.
            QTextCursor at(mApps->document());
            // The position adds up the start of the line, the blanks before the entry and the
            // offset within the entry; a negative offset counts as 0. For the lines "abc" and "
            // xy" with a problem at offset 1 of the second entry, that is 4 + 2 + 1 = 7, just
            // before the "y".
            at.setPosition(
                int(lineStart + line.indexOf(entry) + qMax<qsizetype>(0, problem->offset)));
            mApps->setTextCursor(at);
            return problem->describe();
        }
        // The extra 1 is the line break that split() took out.
        lineStart += line.size() + 1;
    }
    return {};
}

void ClipboardPage::save(Settings& settings) const
{
    settings.setBool(keys::CopyText, cbText->isChecked());
    settings.setBool(keys::CopyGraphics, cbGraphics->isChecked());
    settings.setInt(keys::GraphicsStore, cbGraphicsStore->currentIndex());
    settings.setBool(keys::CopyFiles, cbFiles->isChecked());
    settings.setInt(keys::FileSize, seFileSize->value());
    settings.setBool(keys::CopyFolders, cbFolders->isChecked());
    settings.setInt(keys::FolderSize, seFolderSize->value());
    settings.setBool(keys::CopyEmails, cbEmails->isChecked());
    settings.setBool(keys::CopyURLs, cbURLs->isChecked());
    settings.setBool(keys::CopyRTF, cbRTF->isChecked());
    settings.setBool(keys::CopyHTML, cbHTML->isChecked());
    settings.setInt(keys::HTMLStore, cbHTMLStore->currentIndex());
    settings.setInt(keys::ClippedTextSize, seClippedTextSize->value());
    settings.setInt(keys::WarnLimit, seWarnLimit->value());
    // Surrounding blanks and empty lines are dropped: the lines "  a ", "" and "b" are stored as
    // "a" and "b". An empty field stores an empty list.
    QStringList apps;
    for (const QString& line : mApps->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) apps << line.trimmed();
    settings.setList(keys::AppsNotToStore, apps);
}

void ClipboardPage::addForbiddenApp()
{
    // Without a file chooser the button does nothing.
    if (!services_.chooseFile) return;
    // Programs here carry no ".exe": any file may be one.
    const QString path = services_.chooseFile(Tr("Apps not to store:"), Tr("Programs (*)"));
    if (path.isEmpty()) return;
    // Only the file name is kept: "/usr/bin/foo" adds the line "foo". The entry goes on a line of
    // its own at the end, and is checked and stored with the others later.
    mApps->appendPlainText(QFileInfo(path).fileName());
}

} // namespace keepora
