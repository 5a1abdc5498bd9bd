/*
 * Gets the table of preview factories through one helper that fixes the module's name, entry and
 * version, once per process for the program's own folders and afresh for folders a caller names.
 */
#include "browse/preview/preview_engines.h"

#include "common/program_modules.h"

#include <QStandardPaths>

namespace keepora {

namespace {

LoadedModule<PreviewEngines> LoadFrom(const QStringList& folders)
{
    return LoadModuleTable<PreviewEngines>(QStringLiteral("keepora-preview-engines.so"),
                                           kPreviewEnginesEntry, kPreviewEnginesVersion, folders);
}

} // namespace

const PreviewEngines* LoadPreviewEngines(QString* error)
{
    // The static keeps a failure too: later calls get the same nullptr and error text without
    // another try.
    static const LoadedModule<PreviewEngines> loaded = LoadFrom(ModuleFolders());
    if (error) *error = loaded.error;
    return loaded.table;
}

const PreviewEngines* LoadPreviewEnginesFrom(const QStringList& folders, QString* error)
{
    const LoadedModule<PreviewEngines> loaded = LoadFrom(folders);
    if (error) *error = loaded.error;
    return loaded.table;
}

bool OfficeConverterAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

} // namespace keepora
