#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace keepora {

// The two heavy previews, the browser engine's page and the Office document,
// live in a module of their own that is loaded the first time one of them is
// shown: the engine's libraries take about 25 MB and a noticeable part of
// the start when a program merely links them, and most sessions never
// preview a page. Both sides are plain C++ so that the module needs nothing
// of the program.

// A page shown by the browser engine. It never opens a window of its own and
// never downloads: a link to a file calls downloadRefused instead. A local
// page (an HTML item, a stored page, a media page) reaches no network
// address; only the web page of an address item may load from the network.
class PageEngine
{
public:
    struct Hooks
    {
        std::function<void(bool ok)> loadFinished;
        std::function<void(const QString& source)> downloadRefused;
    };

    virtual ~PageEngine() = default;
    // The view; its parent owns it, and this object with it.
    virtual QWidget* widget() = 0;
    // Shows `url`; `allowNetwork` only for the web page of an address item.
    virtual void navigate(const QUrl& url, bool allowNetwork) = 0;
    // Stops and shows an empty page.
    virtual void blank() = 0;
    // The text of the shown page, handed to `done` once the engine has it.
    virtual void plainText(std::function<void(const QString&)> done) = 0;
    virtual void runJavaScript(const QString& script) = 0;
};

// An Office document as LibreOffice renders it: converted to PDF in the
// background (never longer than a time limit) and shown page by page.
class DocumentEngine
{
public:
    struct Hooks
    {
        std::function<void()> shown;
        std::function<void()> failed;
    };

    virtual ~DocumentEngine() = default;
    // The view; its parent owns it, and this object with it.
    virtual QWidget* widget() = 0;
    // Converts `path` into `workFolder` and shows it; shown or failed
    // follows. A conversion still running is abandoned. LibreOffice keeps
    // its profile in `profileFolder` between conversions: making a new one
    // costs it several seconds.
    virtual void start(const QString& path, const QString& workFolder, const QString& profileFolder,
                       int timeoutMs) = 0;
    // Abandons a running conversion and shows nothing.
    virtual void clear() = 0;
};

// What the module hands out. `version` changes with every change of the two
// classes above, so a stale module beside the program is refused.
struct PreviewEngines
{
    int version;
    PageEngine* (*makePage)(QWidget* parent, PageEngine::Hooks hooks);
    DocumentEngine* (*makeDocument)(QWidget* parent, DocumentEngine::Hooks hooks);
};
inline constexpr int kPreviewEnginesVersion = 1;
inline constexpr char kPreviewEnginesEntry[] = "keepora_preview_engines";

// The module, loaded on the first call from beside the program (or from the
// build that made it); nullptr, with `error` set, when it cannot be loaded.
const PreviewEngines* LoadPreviewEngines(QString* error = nullptr);
// The module from the first of `folders` that holds a usable one, loaded
// anew each time; nullptr, with `error` set, when none does.
const PreviewEngines* LoadPreviewEnginesFrom(const QStringList& folders, QString* error = nullptr);

// Whether LibreOffice is installed to convert Office documents.
bool OfficeConverterAvailable();

} // namespace keepora
