// "Translations" and "Integrity": pages whose actions arrive with their own
// features (downloading translations, the data check, the version check).
// Until then their buttons show what they are but cannot be used.
#include "settings/dialog/controls.h"
#include "settings/dialog/settings_pages.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace keepora {

using namespace dialog;

namespace {
// Switches a control off and gives the reason as its tooltip. The buttons treated this way have no
// click handler connected on their pages, so making one usable takes a connection as well as
// enabling it.
void NotYet(QWidget* control)
{
    control->setEnabled(false);
    control->setToolTip(Tr("Not available in this version."));
}
} // namespace

// Builds the page with its four controls switched off. lblDownloaded starts hidden, and the text
// of cxLabel7 is set by load().
TranslationsPage::TranslationsPage()
{
    setObjectName(QStringLiteral("tsTranslations"));
    cbLangs = Combo("cbLangs", {}, Tr("Language"));
    lbTranslations = Named(new QListWidget, "lbTranslations", Tr("Translations"));
    btnGetList = Button("btnGetList", "Get List");
    btnDownload = Button("btnDownload", "Download");
    lblDownloaded = Named(new QLabel(Tr("Selected languages were downloaded")), "lblDownloaded",
                          Tr("Selected languages were downloaded"));
    lblDownloaded->hide();
    cxLabel7 = Named(new QLabel, "cxLabel7", Tr("Status"));
    // The casts give the braced list one common element type; with three different widget pointer
    // types the loop would not compile.
    for (QWidget* control : {static_cast<QWidget*>(cbLangs), static_cast<QWidget*>(lbTranslations),
                             static_cast<QWidget*>(btnGetList), static_cast<QWidget*>(btnDownload)})
        NotYet(control);

    auto* layout = new QGridLayout(this);
    layout->addWidget(Caption("Language", cbLangs), 0, 0);
    layout->addWidget(cbLangs, 0, 1);
    // The list covers rows 1 to 3 while the buttons sit in rows 1 and 2. Row 3 takes the spare
    // height, so the list grows and the buttons stay together at the top.
    layout->addWidget(lbTranslations, 1, 0, 3, 2);
    layout->addWidget(btnGetList, 1, 2);
    layout->addWidget(btnDownload, 2, 2);
    layout->addWidget(lblDownloaded, 4, 0, 1, 3);
    layout->addWidget(cxLabel7, 5, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);
}

void TranslationsPage::load(const Settings& settings)
{
    // Only the built-in language exists until translation files can be had.
    cbLangs->clear();
    // The box is emptied beforehand, so loading again still leaves exactly one entry. It shows the
    // stored language, which cannot be changed here as the box is disabled.
    cbLangs->addItem(settings.text(keys::Language));
    cxLabel7->setText(Tr("Translations are not available in this version."));
}

// Both buttons are switched off, but cbCheckVersion stays usable: it is a plain setting that
// load() and save() carry, independent of the check button beside it.
IntegrityPage::IntegrityPage()
{
    setObjectName(QStringLiteral("tsIntegrity"));
    btnCheckVersion = Button("btnCheckVersion", "Check Version");
    lblWait = Named(new QLabel(Tr("Please wait...")), "lblWait", Tr("Please wait..."));
    lblWait->hide();
    cbCheckVersion =
        CheckBox("cbCheckVersion",
                 "When the application starts, I want it to check if there is a newer version");
    btnCheckData = Button("btnCheckData", "Check Data");
    mLog = Named(new QPlainTextEdit, "mLog", Tr("Check log"));
    mLog->setReadOnly(true);
    // Tab moves on to the next control instead of being handled by the text field, so keyboard
    // users do not get stuck in the log.
    mLog->setTabChangesFocus(true);
    lblProblems = Named(new QLabel, "lblProblems", Tr("Problems"));
    NotYet(btnCheckVersion);
    NotYet(btnCheckData);

    auto* layout = new QGridLayout(this);
    layout->addWidget(btnCheckVersion, 0, 0);
    layout->addWidget(lblWait, 0, 1);
    layout->addWidget(cbCheckVersion, 1, 0, 1, 3);
    layout->addWidget(btnCheckData, 2, 0);
    layout->addWidget(lblProblems, 2, 1, 1, 2);
    layout->addWidget(mLog, 3, 0, 1, 3);
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(2, 1);
}

void IntegrityPage::load(const Settings& settings)
{
    cbCheckVersion->setChecked(settings.boolValue(keys::CheckVersionStartup));
}

// The start-up check box is the one value of this page that is stored; the log and the labels are
// display only.
void IntegrityPage::save(Settings& settings) const
{
    settings.setBool(keys::CheckVersionStartup, cbCheckVersion->isChecked());
}

} // namespace keepora
