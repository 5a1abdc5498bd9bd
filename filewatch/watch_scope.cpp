#include "filewatch/watch_scope.h"

#include "settings/value_codecs.h"

#include <QDir>
#include <QStandardPaths>

namespace keepora {

namespace {

QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

EveryFolder::EveryFolder(const QString& home, const QStringList& leftOut)
{
    if (home.isEmpty()) return;
    home_ = WithSlash(QDir::cleanPath(home));
    for (const QString& folder : leftOut) {
        if (folder.isEmpty()) continue;
        const QString clean = WithSlash(QDir::cleanPath(folder));
        // Outside the home folder nothing is watched anyway.
        if (clean.startsWith(home_) && clean != home_ && !leftOut_.contains(clean))
            leftOut_ << clean;
    }
}

EveryFolder EveryFolder::ForThisUser(const QStringList& ownFolders)
{
    QStringList leftOut = ownFolders;
    for (const auto location :
         {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericCacheLocation,
          QStandardPaths::GenericDataLocation})
        leftOut << QStandardPaths::writableLocation(location);
    // Read as they are: asking Qt for the runtime folder would make one when
    // none is set. The state folder's default is hidden anyway.
    leftOut << qEnvironmentVariable("XDG_RUNTIME_DIR") << qEnvironmentVariable("XDG_STATE_HOME");
    return EveryFolder(QDir::homePath(), leftOut);
}

bool EveryFolder::covers(const QString& path) const
{
    if (home_.isEmpty() || !path.startsWith(home_)) return false;
    // No part below the home folder is hidden, the file's own name included.
    const QStringView below = QStringView(path).mid(home_.size());
    for (const QStringView part : below.split(QLatin1Char('/')))
        if (part.startsWith(QLatin1Char('.'))) return false;
    for (const QString& folder : leftOut_)
        if (path.startsWith(folder)) return false;
    return true;
}

WatchEntry EveryFolder::watchEntry() const
{
    return WatchEntry{home_, true, true, leftOut_};
}

QList<WatchEntry> ShellWatchEntries(const QString& selectedFolders, const EveryFolder& every)
{
    QList<WatchEntry> entries;
    for (const QString& folder : SplitCheckedList(selectedFolders))
        if (!folder.isEmpty()) entries.append(WatchEntry{folder, false});
    if (entries.isEmpty() && !every.home().isEmpty()) entries.append(every.watchEntry());
    return entries;
}

bool IsHiddenName(const QString& path)
{
    return QStringView(path)
        .mid(path.lastIndexOf(QLatin1Char('/')) + 1)
        .startsWith(QLatin1Char('.'));
}

} // namespace keepora
