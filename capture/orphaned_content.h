#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace keepora {

class IShellIcons;
class IconList;
class ItemTable;
struct Folders;

// Content that a copy placed in the working folder just before the program
// ended, without the row that names it: the next copy of the same name would
// otherwise get a numbered name beside it, and its bytes would stay forever
// without an item. Each such entry gets its row now: a file or folder, or
// its "-File.zip" / "-Folder.zip" archive. Returns the number of rows made.
int AdoptOrphanedContent(ItemTable& table, IconList& icons, QList<int>& contentTypeItems,
                         const IShellIcons& shell, const Folders& folders, const QDateTime& now);

} // namespace keepora
