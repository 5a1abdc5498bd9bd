#include "browse/preview/preview_engines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStandardPaths>

namespace keepora {

namespace {

struct Loaded
{
    const PreviewEngines* engines = nullptr;
    QString error;
};

Loaded LoadFrom(const QStringList& folders)
{
    Loaded result;
    QStringList errors;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("keepora-preview-engines.so"));
        if (!QFile::exists(path)) continue;
        // Never unloaded: its widgets live as long as the program.
        auto* library = new QLibrary(path);
        using Entry = const PreviewEngines* (*)();
        const auto entry = reinterpret_cast<Entry>(library->resolve(kPreviewEnginesEntry));
        const PreviewEngines* engines = entry ? entry() : nullptr;
        if (engines && engines->version == kPreviewEnginesVersion) {
            result.engines = engines;
            return result;
        }
        errors << (entry ? QStringLiteral("%1: made for another version of the program").arg(path)
                         : library->errorString());
        library->unload();
        delete library;
    }
    result.error = errors.isEmpty()
                       ? QStringLiteral("keepora-preview-engines.so is not beside the program")
                       : errors.join(QStringLiteral("; "));
    return result;
}

Loaded Load()
{
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KEEPORA_PREVIEW_ENGINES_DIR
    // A program copied out of its build (benchmarks, tests) still finds the
    // module its build made.
    folders << QStringLiteral(KEEPORA_PREVIEW_ENGINES_DIR);
#endif
    return LoadFrom(folders);
}

} // namespace

const PreviewEngines* LoadPreviewEngines(QString* error)
{
    static const Loaded loaded = Load();
    if (error) *error = loaded.error;
    return loaded.engines;
}

const PreviewEngines* LoadPreviewEnginesFrom(const QStringList& folders, QString* error)
{
    const Loaded loaded = LoadFrom(folders);
    if (error) *error = loaded.error;
    return loaded.engines;
}

bool OfficeConverterAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

} // namespace keepora
