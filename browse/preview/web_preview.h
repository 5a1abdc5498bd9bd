#pragma once

#include <QWebEngineView>

class QWebEngineProfile;

namespace keepora {

class PreviewUrlGuard;

// The browser of the preview pane. It never opens a window of its own and
// never downloads: a link to a file reports downloadRefused() instead. A
// local page (an HTML item, a stored page, a media page) reaches no network
// address; only the web page of an address item may load from the network.
class WebPreview : public QWebEngineView
{
    Q_OBJECT
public:
    explicit WebPreview(QWidget* parent = nullptr);
    ~WebPreview() override;

    // Shows `url`; `allowNetwork` only for the web page of an address item.
    void navigate(const QUrl& url, bool allowNetwork);
    // Stops and shows an empty page.
    void blank();

Q_SIGNALS:
    void downloadRefused(const QString& source);

private:
    QWebEngineProfile* profile_ = nullptr;
    PreviewUrlGuard* guard_ = nullptr;
};

} // namespace keepora
