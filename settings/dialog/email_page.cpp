// "Email/Facebook": the outgoing mail account and TLS support.
#include "platform/prompts.h"
#include "settings/dialog/controls.h"
#include "settings/dialog/dialog_services.h"
#include "settings/dialog/settings_pages.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

#include <QGridLayout>
#include <QLineEdit>

namespace keepora {

using namespace dialog;

namespace {
// The two ports the SSL box switches between: 25 is the standard SMTP port, 465 the one where TLS
// starts with the connection itself. Both lie within the 1 to 65535 given to sePort.
constexpr int kSmtpPort = 25;
constexpr int kSmtpsPort = 465;
} // namespace

// Builds the widgets and their connections but fills in no settings. The stored values arrive with
// load(), and the state of btnSSL is worked out by loadSslSupport().
EmailFacebookPage::EmailFacebookPage(const SettingsDialogServices& services) : services_(services)
{
    setObjectName(QStringLiteral("tsEmailFacebook"));
    txtName = Named(new QLineEdit, "txtName", Tr("Name:"));
    txtEmail = Named(new QLineEdit, "txtEmail", Tr("Email:"));
    txtPassword = Named(new QLineEdit, "txtPassword", Tr("Password:"));
    txtPassword->setEchoMode(QLineEdit::Password);
    btnForgetPassword = Button("btnForgetPassword", "Forget password");
    txtServer = Named(new QLineEdit, "txtServer", Tr("Outgoing server:"));
    sePort = Spin("sePort", 1, 65535, Tr("Port:"));
    cbSSL = CheckBox("cbSSL", "SSL");
    cxLabel2 = Named(new QLabel, "cxLabel2", Tr("Facebook's access token expiration date:"));
    btnSSL = Button("btnSSL", "Download SSL support (This will download 2 files)");

    auto* layout = new QGridLayout(this);
    auto* required =
        new QLabel(Tr("The following is required for emailing and for sharing on Facebook"));
    required->setWordWrap(true);
    layout->addWidget(required, 0, 0, 1, 4);
    layout->addWidget(Caption("Name:", txtName), 1, 0);
    layout->addWidget(txtName, 1, 1, 1, 3);
    layout->addWidget(Caption("Email:", txtEmail), 2, 0);
    layout->addWidget(txtEmail, 2, 1, 1, 3);
    layout->addWidget(Caption("Password:", txtPassword), 3, 0);
    layout->addWidget(txtPassword, 3, 1, 1, 2);
    layout->addWidget(btnForgetPassword, 3, 3);
    layout->addWidget(Caption("Outgoing server:", txtServer), 4, 0);
    layout->addWidget(txtServer, 4, 1, 1, 3);
    layout->addWidget(Caption("Port:", sePort), 5, 0);
    layout->addWidget(sePort, 5, 1);
    layout->addWidget(cbSSL, 5, 2);
    layout->addWidget(cxLabel2, 6, 0, 1, 4);
    layout->addWidget(btnSSL, 7, 0, 1, 4);
    auto* privacy = new QLabel(Tr("We do not collect the information entered on this screen"));
    privacy->setWordWrap(true);
    layout->addWidget(privacy, 8, 0, 1, 4);
    layout->setRowStretch(9, 1);
    layout->setColumnStretch(1, 1);

    // Only the user's own click changes the port, not loading.
    connect(cbSSL, &QCheckBox::clicked, this,
            [this](bool ticked) { sePort->setValue(ticked ? kSmtpsPort : kSmtpPort); });
    // Forgetting is only noted here: the stored password stays until save() runs, so a dialog that
    // is cancelled without saving keeps it.
    connect(btnForgetPassword, &QPushButton::clicked, this, [this] {
        forgetPassword_ = true;
        passwordSet_ = false;
        txtPassword->clear();
        showPasswordState();
    });
    // textEdited reports the user's typing and not clear() or setText(), so the clear() in the
    // handler above does not take back the flag it has just set. Typing a new password does take
    // it back.
    connect(txtPassword, &QLineEdit::textEdited, this, [this] { forgetPassword_ = false; });
    connect(btnSSL, &QPushButton::clicked, this, [this] { btnSSLClick(); });
}

// Refills the page from the settings. passwordSet_ has to be worked out before showPasswordState()
// runs, because the hint, the accessible text and the button all follow from it.
void EmailFacebookPage::load(const Settings& settings)
{
    txtName->setText(settings.text(keys::Name));
    txtEmail->setText(settings.text(keys::Email));
    // The stored password is never shown, not even as dots: the field stays
    // empty and says that one is set; typing replaces it.
    passwordSet_ = !settings.store()
                        .readString(QString::fromLatin1(keys::Pass.section),
                                    QString::fromLatin1(keys::Pass.name), QString())
                        .isEmpty();
    txtPassword->clear();
    showPasswordState();
    txtServer->setText(settings.text(keys::Server));
    // setChecked() does not emit clicked, so the port handler stays quiet here. Stored settings
    // with SSL on and port 587 therefore show 587, not 465.
    cbSSL->setChecked(settings.boolValue(keys::SSL));
    sePort->setValue(settings.intValue(keys::Port));
    const QString expires = settings.text(keys::AccessTokenExpiration);
    // The whole label text is rebuilt from the caption, so loading a second time replaces the date
    // instead of adding another one.
    cxLabel2->setText(Tr("Facebook's access token expiration date:") + QLatin1Char(' ') +
                      (expires.isEmpty() ? Tr("N/A") : expires));
}

// Brings the password field and its button in line with passwordSet_, so whoever changes that flag
// calls this afterwards. The accessible description tells a screen reader in both cases what the
// placeholder shows only when a password is set.
void EmailFacebookPage::showPasswordState()
{
    txtPassword->setPlaceholderText(passwordSet_ ? Tr("A password is set; type to replace it")
                                                 : QString());
    txtPassword->setAccessibleDescription(passwordSet_ ? Tr("A password is set")
                                                       : Tr("No password is set"));
    btnForgetPassword->setEnabled(passwordSet_);
}

// Writes the fields back. Address and server lose surrounding blanks, which easily come along when
// pasting; name and password are kept exactly as typed, as a blank may belong to them.
void EmailFacebookPage::save(Settings& settings) const
{
    settings.setText(keys::Name, txtName->text());
    settings.setText(keys::Email, txtEmail->text().trimmed());
    // An empty field has two meanings, because load() empties it even when a password is stored.
    // With forgetPassword_ set, the stored text is overwritten with an empty one; without it the
    // setting is left untouched, so saving other changes does not lose the password.
    if (!txtPassword->text().isEmpty())
        settings.setText(keys::Pass, txtPassword->text());
    else if (forgetPassword_)
        settings.setText(keys::Pass, QString());
    settings.setText(keys::Server, txtServer->text().trimmed());
    settings.setInt(keys::Port, sePort->value());
    settings.setBool(keys::SSL, cbSSL->isChecked());
}

// Leaves the button usable while TLS is missing. When services_.sslAvailable is absent, TLS counts
// as missing and the button stays enabled.
void EmailFacebookPage::loadSslSupport()
{
    btnSSL->setEnabled(!(services_.sslAvailable && services_.sslAvailable()));
}

// Asks for TLS again instead of relying on what loadSslSupport() found earlier. If it is usable by
// now, the button is switched off without a message; otherwise services_.prompts must be set,
// since the advice is shown through it.
void EmailFacebookPage::btnSSLClick()
{
    if (services_.sslAvailable && services_.sslAvailable()) {
        btnSSL->setEnabled(false);
        return;
    }
    // Secure connections use the system's TLS library; nothing is downloaded
    // and loaded into the program.
    services_.prompts->showMessage(
        Tr("Secure connections need the system's OpenSSL library. Install it with your "
           "distribution's package manager (package libssl3), then start Keepora again."));
}

} // namespace keepora
