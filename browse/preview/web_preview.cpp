/*
 * Shows local or network pages for the preview pane in a Qt web view with a profile of its own.
 * navigate() sets the network permission on the request interceptor and then loads the URL; the
 * interceptor reads that flag for the requests that follow, until navigate() or blank() sets it
 * again. Downloads are cancelled and reported through a hook, as is the end of a load, and a hook
 * left empty is skipped.
 */
#include "browse/preview/web_preview.h"

#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace keepora {

// Blocks every request that would leave the machine while a local page is
// shown.
class PreviewUrlGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (allowNetwork) return;
        // With the flag off, an image fetched over https is blocked, while one embedded as a data:
        // URL still loads.
        const QString scheme = info.requestUrl().scheme();
        if (scheme != QLatin1String("file") && scheme != QLatin1String("data") &&
            scheme != QLatin1String("about") && scheme != QLatin1String("blob"))
            info.block(true);
    }
    bool allowNetwork = false;
};

namespace {

// New windows (pop-ups, target="_blank") are refused.
class PreviewPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

WebPreview::WebPreview(QWidget* parent, Hooks hooks)
    : QWebEngineView(parent), hooks_(std::move(hooks))
{
    // A private profile: nothing the previews load is kept on disk.
    profile_ = new QWebEngineProfile(this);
    guard_ = new PreviewUrlGuard(profile_);
    profile_->setUrlRequestInterceptor(guard_);
    connect(profile_, &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest* download) {
                // The address is read first, since the hook is called after the download has been
                // cancelled.
                const QString source = download->url().toString();
                download->cancel();
                if (hooks_.downloadRefused) hooks_.downloadRefused(source);
            });
    auto* page = new PreviewPage(profile_, this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setPage(page);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (hooks_.loadFinished) hooks_.loadFinished(ok);
    });
    setAccessibleName(QStringLiteral("Web preview"));
}

WebPreview::~WebPreview()
{
    // The page must go before the profile it uses.
    delete page();
}

void WebPreview::navigate(const QUrl& url, bool allowNetwork)
{
    // The flag must be set before the load starts, or the first requests would be judged by the
    // previous page's permission.
    guard_->allowNetwork = allowNetwork;
    setUrl(url);
}

void WebPreview::blank()
{
    // Ends a running load before the network is closed again. The blank page still loads, as
    // about: passes with the flag off.
    stop();
    guard_->allowNetwork = false;
    setUrl(QUrl(QStringLiteral("about:blank")));
}

void WebPreview::plainText(std::function<void(const QString&)> done)
{
    page()->toPlainText(std::move(done));
}

void WebPreview::runJavaScript(const QString& script)
{
    page()->runJavaScript(script);
}

} // namespace keepora
