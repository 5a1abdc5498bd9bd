/*
 * Declares the web view behind the PageEngine interface: one object is both the engine and the
 * widget it hands out. The profile and its request guard are freed through Qt parentage, the page
 * by the destructor before them.
 */
#pragma once

#include "browse/preview/preview_engines.h"

#include <QWebEngineView>

class QWebEngineProfile;

namespace keepora {

class PreviewUrlGuard;

// The browser of the preview pane (see PageEngine).
class WebPreview : public QWebEngineView, public PageEngine
{
public:
    WebPreview(QWidget* parent, Hooks hooks);
    ~WebPreview() override;

    QWidget* widget() override { return this; }
    void navigate(const QUrl& url, bool allowNetwork) override;
    void blank() override;
    void plainText(std::function<void(const QString&)> done) override;
    void runJavaScript(const QString& script) override;

private:
    Hooks hooks_;
    QWebEngineProfile* profile_ = nullptr;
    PreviewUrlGuard* guard_ = nullptr;
};

} // namespace keepora
