#pragma once
// The modules beside the program: shared libraries it loads the first time
// it needs what they hold (the preview engines, the sound player, ZIP
// archives, the secret cipher, the TLS check), so that a start loads none
// of their libraries; and the helper programs beside it (the clipboard
// keeper).

#include <QString>
#include <QStringList>
#include <functional>

namespace keepora {

// Where modules are looked for: the program's folder, then the folder the
// build puts them in (a program copied out of its build still finds them).
QStringList ModuleFolders();

// The program `fileName` (a helper built beside the program) from the first
// of `folders` that holds it as an executable file; empty when none does.
QString FindProgram(const QString& fileName, const QStringList& folders = ModuleFolders());

// Loads `fileName` from the first of `folders` that holds it and returns its
// function `entry`; the module stays loaded. `accept` may refuse what the
// entry gives (a module made for another version): that module is unloaded
// and the next folder tried. nullptr, with the reason in `error`, when no
// folder holds a usable one.
using ModuleAccept = std::function<bool(QFunctionPointer entry)>;
QFunctionPointer LoadModuleEntry(const QString& fileName, const char* entry,
                                 const QStringList& folders, QString* error = nullptr,
                                 const ModuleAccept& accept = {});

// A module whose entry hands out a table of functions beginning with its
// `int version`: the table of the first module of this `version`, or
// nullptr with the reason in `error`.
template <typename Table> struct LoadedModule
{
    const Table* table = nullptr;
    QString error;
};
template <typename Table>
LoadedModule<Table> LoadModuleTable(const QString& fileName, const char* entry, int version,
                                    const QStringList& folders = ModuleFolders())
{
    LoadedModule<Table> loaded;
    LoadModuleEntry(fileName, entry, folders, &loaded.error,
                    [&loaded, version](QFunctionPointer found) {
                        const Table* table = reinterpret_cast<const Table* (*)()>(found)();
                        if (!table || table->version != version) return false;
                        loaded.table = table;
                        return true;
                    });
    return loaded;
}

} // namespace keepora
