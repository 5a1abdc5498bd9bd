/*
 * Finds helper programs and loads shared libraries by trying folders in order, so the first usable
 * match wins. The loader resolves an entry function, lets the caller's check refuse it, and keeps
 * the handle of an accepted library in a list shared by all calls. A library that fails adds its
 * reason to the error text and the search goes on.
 */
#include "common/program_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <memory>
#include <mutex>
#include <vector>

namespace keepora {

QStringList ModuleFolders()
{
    // Qt needs the application object to exist before it can give this path.
    QStringList folders{QCoreApplication::applicationDirPath()};
#ifdef KEEPORA_MODULE_DIR
    folders << QStringLiteral(KEEPORA_MODULE_DIR);
#endif
    return folders;
}

QString FindProgram(const QString& fileName, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QFileInfo program(QDir(folder).filePath(fileName));
        // A match that is not executable does not end the search; the next folder is tried.
        if (program.isFile() && program.isExecutable()) return program.absoluteFilePath();
    }
    return {};
}

QFunctionPointer LoadModuleEntry(const QString& fileName, const char* entry,
                                 const QStringList& folders, QString* error,
                                 const ModuleAccept& accept)
{
    QStringList errors;
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(fileName);
        if (!QFile::exists(path)) continue;
        // Never unloaded once taken: what it made lives as long as the program.
        // The list keeps the handles for the program's life.
        static std::vector<std::unique_ptr<QLibrary>> loaded;
        static std::mutex loadedLock;
        auto* library = new QLibrary(path);
        // resolve() loads the library if needed, so null means a failed load or a missing entry.
        const QFunctionPointer found = library->resolve(entry);
        if (found && (!accept || accept(found))) {
            if (error) error->clear();
            // QLibrary's destructor leaves the library loaded.
            const std::lock_guard<std::mutex> hold(loadedLock);
            // The lock guards the shared list alone; loading and accept run outside it.
            loaded.emplace_back(library);
            return found;
        }
        // A non-null entry here was refused by accept; otherwise the reason must be read before
        // the handle is deleted.
        errors << (found ? QStringLiteral("%1: made for another version of the program").arg(path)
                         : library->errorString());
        library->unload();
        delete library;
    }
    if (error)
        *error = errors.isEmpty() ? QStringLiteral("%1 is not beside the program").arg(fileName)
                                  : errors.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace keepora
