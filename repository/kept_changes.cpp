/*
 * Sets journals that cannot be applied at the moment aside in files of their own, and takes their
 * changes back into the table at a later start. Keeping and finding share the naming by prefix and
 * stamp, so a change to a name or a place must serve both, or files already kept are not found.
 * TakeBackKeptChanges takes the unreadable journals first and then the unsaved ones, each onto the
 * rows as the one before left them. It deletes nothing: the caller learns from `files` what to
 * remove.
 */
#include "repository/kept_changes.h"

#include "common/atomic_file.h"
#include "common/data_files.h"
#include "platform/file_sync.h"
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/journal_recovery.h"
#include "repository/journal_replay.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <optional>
#include <unistd.h>

namespace keepora {

namespace {

const QString kUnreadable = QStringLiteral("unreadable");
const QString kContainerSuffix = QStringLiteral(".container");

// Files named "<base>.<why>-<stamp>" (see FreeNameBeside).
struct Place
{
    QString base;
    QString why;
    QString folder() const { return QFileInfo(base).absolutePath(); }
    QString prefix() const
    {
        return QFileInfo(base).fileName() + QLatin1Char('.') + why + QLatin1Char('-');
    }
};

// Where unsaved changes may go, in the order they are tried.
QList<Place> UnsavedPlaces(const QString& settingsFolder)
{
    const QString journal = JournalPath(settingsFolder);
    QList<Place> places{{journal, QStringLiteral("unsaved")}};
    // The settings folder lies in the data folder.
    QDir data = QFileInfo(journal).absoluteDir();
    // From a journal in "/a/Data/s", the first step up reaches "/a/Data" and the second "/a",
    // where the base becomes "/a/Data". A data folder that is the root has no folder beside it, so
    // this place is left out.
    if (data.cdUp() && !data.isRoot()) {
        const QString name = data.dirName();
        if (data.cdUp()) places.append({data.filePath(name), QStringLiteral("keepora-unsaved")});
    }
    // The temporary folder may serve several data folders, so the name carries 16 hex digits of a
    // hash of the journal's folder; the same path gives the same name at the next start.
    const QByteArray key = QCryptographicHash::hash(QFileInfo(journal).absolutePath().toUtf8(),
                                                    QCryptographicHash::Sha256)
                               .toHex()
                               .left(16);
    places.append(
        {QDir(QDir::tempPath()).filePath(QStringLiteral("keepora-") + QString::fromLatin1(key)),
         QStringLiteral("unsaved")});
    return places;
}

// The stamp that follows a prefix sorts as the time it names.
QStringList FilesByStamp(const QList<std::pair<QString, QString>>& found)
{
    QList<std::pair<QString, QString>> sorted = found; // (stamp, path)
    std::sort(sorted.begin(), sorted.end());
    QStringList paths;
    for (const auto& [stamp, path] : sorted)
        paths << path;
    return paths;
}

// The whole of a kept file; none when it cannot be read.
std::optional<QByteArray> ReadKept(const QString& path)
{
    QFile file(path);
    if (OpenDataFile(file, QIODevice::ReadOnly) != DataFileOpen::Opened) return std::nullopt;
    QByteArray bytes = file.readAll();
    // Bytes cut off by a read error could look like a torn tail to ScanJournal, and the file would
    // then be listed for removal.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

// Counts each ID once: Put 3, Put 3, Remove 5 make 2 changes.
int RowsNamed(const std::vector<JournalRecord>& records)
{
    std::vector<qint32> ids;
    for (const JournalRecord& record : records)
        ids.push_back(record.id);
    std::sort(ids.begin(), ids.end());
    return int(std::unique(ids.begin(), ids.end()) - ids.begin());
}

} // namespace

QString KeepUnreadableJournal(const QString& settingsFolder, const QString& unreadable)
{
    const QString kept = FreeNameBeside(JournalPath(settingsFolder), kUnreadable);
    const QString container = kept + kContainerSuffix;
    // The container first: without it the journal's changes could not be
    // told apart from those made after it.
    const QByteArray from = QFile::encodeName(ContainerPath(settingsFolder));
    // A link takes no room for the contents, and the copy serves where linking fails. The link is
    // the same file, so it keeps these bytes only as long as a new container replaces the old one
    // instead of being written into it.
    if (::link(from.constData(), QFile::encodeName(container).constData()) != 0 &&
        !QFile::copy(ContainerPath(settingsFolder), container)) {
        qWarning("Could not keep %s beside the journal that follows it",
                 qPrintable(ContainerPath(settingsFolder)));
        return {};
    }
    // The journal moves last: a crash before this leaves only a ".container" file, which
    // KeptUnreadableJournals passes over, and the journal is still in its place.
    if (!RenameOver(unreadable, kept)) {
        QFile::remove(container);
        return {};
    }
    SyncFolder(settingsFolder);
    return kept;
}

QList<KeptJournal> KeptUnreadableJournals(const QString& settingsFolder)
{
    const QFileInfo journal(JournalPath(settingsFolder));
    const QString prefix = journal.fileName() + QLatin1Char('.') + kUnreadable + QLatin1Char('-');
    QList<std::pair<QString, QString>> found;
    const QDir folder(journal.absolutePath());
    for (const QString& name :
         folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden)) {
        if (name.endsWith(kContainerSuffix)) continue;
        found.append({name.mid(prefix.size()), folder.filePath(name)});
    }
    QList<KeptJournal> kept;
    for (const QString& path : FilesByStamp(found)) {
        if (QFileInfo::exists(path + kContainerSuffix))
            kept.append({path, path + kContainerSuffix});
    }
    return kept;
}

QString WriteUnsavedChanges(const QString& settingsFolder, QByteArrayView journal)
{
    for (const Place& place : UnsavedPlaces(settingsFolder)) {
        const QString path = FreeNameBeside(place.base, place.why);
        QString error;
        // A file whose folder could not be synced stays, and the next place gets one too. Both are
        // found later; replaying the same changes twice gives the same table.
        if (WriteFileAtomically(path, journal, &error) && SyncFolder(place.folder())) return path;
        qWarning("Could not keep the unsaved changes as %s: %s", qPrintable(path),
                 qPrintable(error));
    }
    return {};
}

QStringList UnsavedChangesFiles(const QString& settingsFolder)
{
    QList<std::pair<QString, QString>> found;
    for (const Place& place : UnsavedPlaces(settingsFolder)) {
        const QDir folder(place.folder());
        const QString prefix = place.prefix();
        for (const QString& name :
             folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
            found.append({name.mid(prefix.size()), folder.filePath(name)});
    }
    return FilesByStamp(found);
}

TakenBack TakeBackKeptChanges(const QString& settingsFolder, const JournalBase& container,
                              std::vector<ItemRow>& rows)
{
    TakenBack taken;
    for (const KeptJournal& kept : KeptUnreadableJournals(settingsFolder)) {
        std::vector<ItemRow> base;
        JournalBase followed;
        const std::optional<QByteArray> bytes = ReadKept(kept.journal);
        // Either failure leaves `rows` untouched and the files in place, so the next start tries
        // again.
        if (!bytes || !ReadContainerFile(kept.container, base, followed)) {
            taken.unreadable << kept.journal;
            continue;
        }
        JournalScan scan = ScanJournal(*bytes);
        // A damaged beginning cannot tell which container the records follow.
        if (!scan.base) {
            taken.unreadable << kept.journal;
            continue;
        }
        // A journal of another container was stale when it was kept: its
        // changes were in the container already.
        if (*scan.base == followed) {
            // A damaged journal comes here again at the next start; a row it added is then found
            // present and one it changed no longer equals `base`, so a table left alone stays as
            // it is.
            const MergedChanges merged = MergeKeptJournal(rows, base, scan.records);
            taken.changes += merged.total();
            taken.from << kept.journal;
        }
        // Damaged records further on: kept, in case they can be mended.
        if (scan.end != JournalEnd::Damaged) taken.files << kept.journal << kept.container;
    }
    for (const QString& path : UnsavedChangesFiles(settingsFolder)) {
        const std::optional<QByteArray> bytes = ReadKept(path);
        JournalScan scan = bytes ? ScanJournal(*bytes) : JournalScan{};
        if (!scan.base) {
            taken.unreadable << path;
            continue;
        }
        // While the container is the one the journal followed, the journal's IDs still name that
        // container's rows and can be set directly. Once it has been written anew, they may have
        // been given to other rows.
        if (*scan.base == container) {
            taken.changes += RowsNamed(scan.records);
            ReplayJournal(rows, scan.records);
        } else {
            // The container was written anew since: what is not in the table
            // comes in as new rows.
            taken.changes += MergeKeptJournal(rows, {}, scan.records).total();
        }
        taken.from << path;
        if (scan.end != JournalEnd::Damaged) taken.files << path;
    }
    return taken;
}

} // namespace keepora
