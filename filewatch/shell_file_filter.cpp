/*
 * Decides whether a changed file may become an item. The constructor turns the settings texts and
 * folder lists into sets and path prefixes, and this happens only there, so changed settings need
 * a new filter. acceptsName compares text alone, refusing hidden names, own folders and trash
 * before it turns to the chosen folders and extensions; accepts then adds the look at the disk.
 */
#include "filewatch/shell_file_filter.h"

#include "settings/setting_keys.h"
#include "settings/value_codecs.h"

#include <QFileInfo>
#include <unistd.h>

namespace keepora {

namespace {

QString WithSlash(QString folder)
{
    // The closing slash keeps prefix tests to whole folder names: "/home/u/doc/" does not match
    // "/home/u/docs/a.txt".
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString FolderPart(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString LowerExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder name does not count: in "/a.b/file" the dot is at 2 and the last slash at
    // 4, so the result is empty.
    return dot > slash ? path.mid(dot).toLower() : QString();
}

ShellFileFilter::ShellFileFilter(const QString& selectedFolders, const QString& selectedExtensions,
                                 const QStringList& ownFolders, const QStringList& trashFolders,
                                 const EveryFolder& every)
    : foldersText_(selectedFolders), extensionsText_(selectedExtensions),
      ownFoldersGiven_(ownFolders), every_(every)
{
    for (const QString& folder : SplitCheckedList(selectedFolders))
        folders_.insert(WithSlash(folder));
    // Only an empty text brings in the built-in list; a text that yields no extensions leaves the
    // set empty, and then only names without one pass.
    const QString extensions = selectedExtensions.isEmpty()
                                   ? QString::fromLatin1(kBuiltInExtensionsCheckedList)
                                   : selectedExtensions;
    for (const QString& extension : SplitCheckedList(extensions))
        extensions_.insert(extension.toLower());
    // An empty folder is skipped because every path starts with an empty prefix, which would
    // refuse all files.
    for (const QString& folder : ownFolders)
        if (!folder.isEmpty()) ownFolders_ << WithSlash(folder);
    for (const QString& folder : trashFolders)
        if (!folder.isEmpty()) trashFolders_ << WithSlash(folder);
    mountTrash_ = QStringLiteral("/.Trash-%1/").arg(getuid());
}

QStringList ShellFileFilter::UserTrashFolders(const QString& dataHome)
{
    return {WithSlash(dataHome) + QStringLiteral("Trash/")};
}

bool ShellFileFilter::acceptsName(const QString& path) const
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) return false;
    // Lock files, swap files, the temporary files of a save, settings.
    if (IsHiddenName(path)) return false;
    // The program's own writes (container, content, versions, scratch files)
    // never come back as items, in whatever subfolder they are.
    for (const QString& own : ownFolders_)
        if (path.startsWith(own)) return false;
    for (const QString& trash : trashFolders_)
        if (path.startsWith(trash)) return false;
    if (path.contains(mountTrash_) || path.contains(QLatin1String("/.Trash/"))) return false;
    // A checked folder qualifies its own files, not those of its subfolders.
    if (!folders_.isEmpty() && !folders_.contains(FolderPart(path))) return false;
    // The general coverage counts only when no folder is chosen; a chosen folder qualifies even
    // where every_ leaves it out.
    if (folders_.isEmpty() && !every_.covers(path)) return false;
    // A name without extension passes any list.
    const QString extension = LowerExtension(path);
    return extension.isEmpty() || extensions_.contains(extension);
}

bool ShellFileFilter::accepts(const QString& path) const
{
    if (!acceptsName(path)) return false;
    const QFileInfo info(path);
    return info.isFile();
}

} // namespace keepora
