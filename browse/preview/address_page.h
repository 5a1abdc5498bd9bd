#pragma once

#include <QUrl>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace keepora {

// The preview of a web address: the address, and a "Load page" button. The
// page is fetched only when the user asks for it: a copied address may be a
// one-time link, an action on a local service, or one the user would not
// have others learn of, and loading it would also run its scripts.
class AddressPage : public QWidget
{
    Q_OBJECT
public:
    explicit AddressPage(QWidget* parent = nullptr);

    // Shows `address` as copied; `url` is what "Load page" asks for.
    void showAddress(const QString& address, const QUrl& url);
    QUrl url() const { return url_; }

Q_SIGNALS:
    // "Load page" was pressed, for url().
    void loadRequested();

private:
    QLineEdit* address_ = nullptr;
    QPushButton* load_ = nullptr;
    QUrl url_;
};

} // namespace keepora
