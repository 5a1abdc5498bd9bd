#include "browse/preview/preview_engines.h"

#include "common/program_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    using Entry = const PreviewEngines* (*)();
    LoadModuleEntry(QStringLiteral("keepora-preview-engines.so"), kPreviewEnginesEntry, folders, &result.error,
                    [&result](QFunctionPointer entry) {
                        const PreviewEngines* engines = reinterpret_cast<Entry>(entry)();
                        if (!engines || engines->version != kPreviewEnginesVersion) return false;
                        result.engines = engines;
                        return true;
                    });
    return result;
}

Loaded Load()
{
    return LoadFrom(ModuleFolders());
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
