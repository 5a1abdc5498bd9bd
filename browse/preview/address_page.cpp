/*
 * Builds a read-only address field above a load button and keeps the URL beside the shown text, so
 * a press only emits loadRequested and the receiver reads url() to learn what to fetch.
 */
#include "browse/preview/address_page.h"

#include "settings/translate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace keepora {

AddressPage::AddressPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlAddress"));
    auto* layout = new QVBoxLayout(this);
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("edAddress"));
    address_->setReadOnly(true);
    address_->setAccessibleName(Translate(QStringLiteral("Web address")));
    layout->addWidget(address_);
    auto* note =
        new QLabel(Translate(QStringLiteral("The page is loaded only when you ask for it.")), this);
    note->setWordWrap(true);
    layout->addWidget(note);
    load_ = new QPushButton(Translate(QStringLiteral("Load page")), this);
    load_->setObjectName(QStringLiteral("btnLoadPage"));
    load_->setAccessibleName(Translate(QStringLiteral("Load page")));
    // Reached with Tab; Space or Enter presses it.
    load_->setFocusPolicy(Qt::StrongFocus);
    load_->setAutoDefault(true);
    connect(load_, &QPushButton::clicked, this, &AddressPage::loadRequested);
    layout->addWidget(load_, 0, Qt::AlignLeft);
    layout->addStretch(1);
}

void AddressPage::showAddress(const QString& address, const QUrl& url)
{
    // Kept apart from the text, since the two may differ: the field shows the address as given,
    // and the URL is never read back from it.
    url_ = url;
    address_->setText(address);
    // setText leaves the cursor at the end, which would scroll a long address to its tail.
    address_->setCursorPosition(0);
}

} // namespace keepora
