#pragma once
// The modules beside the program: shared libraries it loads the first time
// it needs what they hold (the preview engines, the sound player, ZIP
// archives, the secret cipher, the TLS check), so that a start loads none
// of their libraries.

#include <QString>
#include <QStringList>
#include <functional>

namespace keepora {

// Where modules are looked for: the program's folder, then the folder the
// build puts them in (a program copied out of its build still finds them).
QStringList ModuleFolders();

// Loads `fileName` from the first of `folders` that holds it and returns its
// function `entry`; the module stays loaded. `accept` may refuse what the
// entry gives (a module made for another version): that module is unloaded
// and the next folder tried. nullptr, with the reason in `error`, when no
// folder holds a usable one.
using ModuleAccept = std::function<bool(QFunctionPointer entry)>;
QFunctionPointer LoadModuleEntry(const QString& fileName, const char* entry, const QStringList& folders,
                                 QString* error = nullptr, const ModuleAccept& accept = {});

} // namespace keepora
