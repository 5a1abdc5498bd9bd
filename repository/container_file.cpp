#include "repository/container_file.h"

#include "common/atomic_file.h"
#include "common/data_files.h"
#include "common/folders.h"
#include "common/scrambler.h"
#include "platform/file_sync.h"
#include "repository/container_journal.h"
#include "repository/container_packet.h"
#include "repository/container_source.h"
#include "repository/item_table.h"
#include "repository/journal_codec.h"
#include "repository/journal_replay.h"
#include "repository/kept_changes.h"
#include "repository/table_migration.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <cstdio>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace keepora {

namespace {

// Renaming can fail where copying does not (e.g. a file held open elsewhere);
// either way the original bytes survive under another name.
QString KeepAside(const QString& path)
{
    const QString moved = MoveFileAside(path);
    if (!moved.isEmpty()) return moved;
    const QString copy = FreeNameBeside(path, QStringLiteral("unreadable"));
    return QFile::copy(path, copy) ? copy : QString();
}

struct ContainerBytes
{
    QByteArray plain;
    JournalBase base; // which container this is, for its journal
};

// Unscrambles straight from the mapped file: one pass over the bytes and no
// second buffer of the container's size.
std::optional<ContainerBytes> ReadUnscrambled(const QString& path)
{
    QFile file(path);
    if (OpenDataFile(file, QIODevice::ReadOnly) != DataFileOpen::Opened) return std::nullopt;
    const qint64 size = file.size();
    ContainerBytes read{QByteArray(size, Qt::Uninitialized), {}};
    QByteArray& plain = read.plain;
    if (size == 0) return read;
    if (const uchar* mapped = file.map(0, size)) {
        read.base = JournalBase::Of(QByteArrayView(mapped, size));
        UnscrambleBytes(mapped, size, plain.data(), plain.size(), DefaultScrambleKey());
        file.unmap(const_cast<uchar*>(mapped));
        return read;
    }
    if (file.read(plain.data(), size) != size) return std::nullopt;
    read.base = JournalBase::Of(plain);
    UnscrambleBytes(plain.constData(), size, plain.data(), size, DefaultScrambleKey());
    return read;
}

struct StreamLoad
{
    bool ok = false;
    bool migrated = false;
    bool dropsData = false;
};

StreamLoad ReadStream(QByteArrayView bytes, std::vector<ItemRow>& rows)
{
    StreamLoad result;
    switch (ReadPacketRows(bytes, rows)) {
    case PacketRows::Invalid:
        return result;
    case PacketRows::Read:
        break;
    case PacketRows::OtherLayout: {
        std::optional<TablePacket> packet = ParsePacket(bytes);
        if (!packet) return result;
        result.migrated = !LayoutMatches(packet->columns);
        result.dropsData = result.migrated && DropsColumns(packet->columns);
        rows = result.migrated ? MigrateRows(std::move(*packet)) : TakeRows(std::move(*packet));
        break;
    }
    }
    result.ok = true;
    return result;
}

StreamLoad LoadStream(QByteArrayView bytes, ItemTable& table)
{
    std::vector<ItemRow> rows;
    const StreamLoad result = ReadStream(bytes, rows);
    if (result.ok) table.replaceAll(std::move(rows));
    return result;
}

struct JournalRead
{
    std::vector<JournalRecord> records;
    qint64 wholeBytes = 0; // the records that may be added to; 0 when none
    bool torn = false;
    QByteArray damaged;          // the bytes from a damaged record on
    bool otherContainer = false; // its Begin names another container
    bool fromNext = false;       // read from the next journal (see NextJournalPath)
    bool unreadable = false;     // it is there, but could not be read
    QString error;               // why not
    QString path;                // the file read
};

// The journal of the container `base`, as far as it is whole. A journal of
// another container (one written before the last rewrite) is left out.
JournalRead ReadJournal(const QString& path, const JournalBase& base)
{
    JournalRead read;
    read.path = path;
    QFile file(path);
    switch (OpenDataFile(file, QIODevice::ReadOnly, &read.error)) {
    case DataFileOpen::Opened:
        break;
    case DataFileOpen::Failed:
        read.unreadable = true;
        [[fallthrough]];
    case DataFileOpen::Missing:
    case DataFileOpen::NotAFile: // set aside by an owner, never read
        return read;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        read.unreadable = true;
        read.error = file.errorString();
        return read;
    }
    JournalScan scan = ScanJournal(bytes);
    // A journal whose beginning is damaged may or may not belong to this
    // container: its records are kept aside rather than guessed at.
    if (scan.base && *scan.base != base) {
        read.otherContainer = true;
        return read;
    }
    if (scan.end == JournalEnd::Damaged) read.damaged = bytes.sliced(scan.validBytes);
    read.torn = scan.end == JournalEnd::Torn;
    read.records = std::move(scan.records);
    if (scan.end == JournalEnd::Clean && scan.base) read.wholeBytes = scan.validBytes;
    // A torn record at the end is cut off; the records before it can be added to.
    if (scan.end == JournalEnd::Torn && scan.base) read.wholeBytes = scan.validBytes;
    return read;
}

// The journal that follows the container `base`: the journal, or, when a
// rewrite beside the saves was interrupted between its two renames, the
// next journal.
JournalRead ReadJournalOf(const QString& settingsFolder, const JournalBase& base)
{
    JournalRead read = ReadJournal(JournalPath(settingsFolder), base);
    const QString next = NextJournalPath(settingsFolder);
    if ((read.otherContainer || !QFileInfo::exists(JournalPath(settingsFolder))) &&
        QFileInfo::exists(next)) {
        JournalRead fromNext = ReadJournal(next, base);
        if (!fromNext.otherContainer) {
            fromNext.fromNext = true;
            return fromNext;
        }
    }
    return read;
}

struct FolderRead
{
    bool exists = false;
    StreamLoad container{true, false, false};
    JournalBase base;
    JournalRead journal;
};

// Which container the open `file` is, for its journal, read from its end;
// the file is left at its start.
std::optional<JournalBase> BaseOf(QFile& file)
{
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(JournalBase::tailBytes(), size);
    if (!file.seek(size - tail)) return std::nullopt;
    const QByteArray end = file.read(tail);
    if (end.size() != tail || !file.seek(0)) return std::nullopt;
    return JournalBase::OfEnd(size, end);
}

// The rows of the container at `path` without the whole of it in memory;
// nullopt for a container of an older layout or version, to be read whole.
std::optional<StreamLoad> StreamContainer(const QString& path, std::vector<ItemRow>& rows,
                                          JournalBase& base)
{
    QFile file(path);
    if (OpenDataFile(file, QIODevice::ReadOnly) != DataFileOpen::Opened) return StreamLoad{};
    const std::optional<JournalBase> read = BaseOf(file);
    if (!read) return StreamLoad{};
    base = *read;
    UnscramblingSource unscrambled(file);
    ReadAheadSource source(unscrambled);
    switch (StreamPacketRows(source, rows)) {
    case PacketRows::Read:
        return StreamLoad{true, false, false};
    case PacketRows::Invalid:
        return StreamLoad{};
    case PacketRows::OtherLayout:
        break;
    }
    return std::nullopt;
}

StreamLoad ReadContainerAt(const QString& path, std::vector<ItemRow>& rows, JournalBase& base)
{
    if (std::optional<StreamLoad> streamed = StreamContainer(path, rows, base)) return *streamed;
    std::optional<ContainerBytes> bytes = ReadUnscrambled(path);
    if (!bytes) return StreamLoad{};
    base = bytes->base;
    return ReadStream(bytes->plain, rows);
}

// The rows of the container and its journal, without writing anything.
FolderRead ReadFolder(const QString& settingsFolder, std::vector<ItemRow>& rows)
{
    FolderRead read;
    const QString path = ContainerPath(settingsFolder);
    read.exists = QFileInfo::exists(path);
    if (read.exists) read.container = ReadContainerAt(path, rows, read.base);
    // Rows of an older layout were numbered anew: no record can name them.
    if (read.container.ok && !read.container.migrated) {
        read.journal = ReadJournalOf(settingsFolder, read.base);
        ReplayJournal(rows, read.journal.records);
    }
    return read;
}

// What a file was when it was read: a change in between shows in one of these.
struct FileStamp
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return {};
    return {true, quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

struct Preloaded
{
    std::vector<ItemRow> rows;
    FolderRead read;
    FileStamp container;
    FileStamp journal;
};

struct Preload
{
    QString settingsFolder;
    std::future<Preloaded> result;
};

Preload& PendingPreload()
{
    static Preload preload;
    return preload;
}

// The rows read ahead for `settingsFolder`, when its files are as they were.
std::optional<Preloaded> TakePreload(const QString& settingsFolder)
{
    Preload& preload = PendingPreload();
    if (!preload.result.valid()) return std::nullopt;
    Preloaded done = preload.result.get();
    if (preload.settingsFolder != settingsFolder ||
        StampOf(ContainerPath(settingsFolder)) != done.container ||
        StampOf(JournalPath(settingsFolder)) != done.journal)
        return std::nullopt;
    return done;
}

} // namespace

void PreloadItemTable(const QString& settingsFolder)
{
    Preload& preload = PendingPreload();
    if (preload.result.valid()) preload.result.wait();
    preload.settingsFolder = settingsFolder;
    // Without the container lock: a save meanwhile (an atomic rename of the
    // container, an addition to the journal) changes the stamps, and the
    // rows read are not taken. Waiting here for the lock's holder, which
    // may itself wait for these rows, could never end.
    preload.result = std::async(std::launch::async, [settingsFolder] {
        Preloaded done;
        // Stamped before reading: a change while it is read shows too.
        done.container = StampOf(ContainerPath(settingsFolder));
        done.journal = StampOf(JournalPath(settingsFolder));
        done.read = ReadFolder(settingsFolder, done.rows);
        return done;
    });
}

void WaitForPreloadedItemTable()
{
    Preload& preload = PendingPreload();
    if (preload.result.valid()) preload.result.wait();
}

std::recursive_mutex& ContainerLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString ContainerPath(const QString& settingsFolder)
{
    return QDir(settingsFolder).filePath(QLatin1String(kContainerFileName));
}

bool LoadTableFromStream(QByteArrayView packet, ItemTable& table, bool* migrated)
{
    const StreamLoad result = LoadStream(packet, table);
    if (migrated) *migrated = result.migrated;
    return result.ok;
}

bool ReadContainerFile(const QString& path, std::vector<ItemRow>& rows, JournalBase& base)
{
    std::lock_guard lock(ContainerLock());
    return ReadContainerAt(path, rows, base).ok;
}

ReadStatus ReadItemTable(ItemTable& table, const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    std::vector<ItemRow> rows;
    const FolderRead read = ReadFolder(settingsFolder, rows);
    if (!read.container.ok) return ReadStatus::Unreadable;
    table.replaceAll(std::move(rows));
    if (!read.exists) return ReadStatus::Missing;
    if (read.container.migrated) return ReadStatus::OlderLayout;
    if (read.journal.unreadable) return ReadStatus::JournalUnreadable;
    return read.journal.damaged.isEmpty() ? ReadStatus::Read : ReadStatus::JournalDamaged;
}

ReadStatus ForEachItemRow(const QString& settingsFolder,
                          const std::function<void(const ItemRow&)>& take)
{
    std::lock_guard lock(ContainerLock());
    const QString path = ContainerPath(settingsFolder);
    if (!QFileInfo::exists(path)) return ReadStatus::Missing;
    QFile file(path);
    if (OpenDataFile(file, QIODevice::ReadOnly) != DataFileOpen::Opened)
        return ReadStatus::Unreadable;
    const std::optional<JournalBase> read = BaseOf(file);
    if (!read) return ReadStatus::Unreadable;
    const JournalBase& base = *read;
    // Read twice through a small window, never whole: once to check it, once
    // for the rows.
    {
        UnscramblingSource check(file);
        if (!PacketIntact(check) || !file.seek(0)) return ReadStatus::Unreadable;
    }
    const JournalRead journal = ReadJournalOf(settingsFolder, base);
    // The last word of the journal on each row it names, in ID order.
    std::map<qint32, const JournalRecord*> changed;
    for (const JournalRecord& record : journal.records)
        changed[record.id] = &record;
    auto next = changed.begin();
    const auto takeChanged = [&] {
        if (next->second->op == JournalOp::Put) take(next->second->row);
        ++next;
    };
    UnscramblingSource source(file);
    const PacketRows rows = StreamEachPacketRow(source, [&](const ItemRow& row) {
        while (next != changed.end() && next->first < row.ID)
            takeChanged();
        if (next != changed.end() && next->first == row.ID)
            takeChanged();
        else
            take(row);
    });
    switch (rows) {
    case PacketRows::Invalid:
        return ReadStatus::Unreadable;
    case PacketRows::OtherLayout: {
        ItemTable table;
        const ReadStatus status = ReadItemTable(table, settingsFolder);
        for (const ItemRow& row : table.rows())
            take(row);
        return status;
    }
    case PacketRows::Read:
        break;
    }
    while (next != changed.end())
        takeChanged();
    if (journal.unreadable) return ReadStatus::JournalUnreadable;
    return journal.damaged.isEmpty() ? ReadStatus::Read : ReadStatus::JournalDamaged;
}

LoadResult LoadItemTable(ItemTable& table, const QString& settingsFolder, LoadFor purpose)
{
    const QString path = ContainerPath(settingsFolder);
    const QString journalPath = JournalPath(settingsFolder);
    std::lock_guard lock(ContainerLock());
    ContainerJournal& journal = ContainerJournal::For(table);

    // Nothing but the program's own files is read or written under these
    // names: a link there would have the next save land on what it leads to.
    QStringList setAside;
    if (purpose == LoadFor::Owning) {
        for (const QString& name :
             {path, journalPath, NextJournalPath(settingsFolder), RewritePath(settingsFolder)}) {
            if (!OtherThanFileAt(name)) continue;
            const QString moved = SetAside(name, QStringLiteral("not-a-file"));
            qWarning("%s is not a file; %s", qPrintable(name),
                     moved.isEmpty() ? "it could not be set aside"
                                     : qPrintable("set aside as " + moved));
            if (!moved.isEmpty()) setAside << moved;
        }
    }

    std::vector<ItemRow> rows;
    FolderRead read;
    if (std::optional<Preloaded> preloaded = TakePreload(settingsFolder)) {
        rows = std::move(preloaded->rows);
        read = std::move(preloaded->read);
    } else {
        read = ReadFolder(settingsFolder, rows);
    }
    if (!read.container.ok) {
        qWarning("Container %s is unreadable; keeping it aside", qPrintable(path));
        table.clear();
        LoadResult result;
        result.status = LoadStatus::MovedAside;
        result.movedTo = KeepAside(path);
        result.setAside = setAside;
        // Its journal only makes sense beside it.
        if (!result.movedTo.isEmpty() && QFileInfo::exists(journalPath))
            QFile::rename(journalPath, result.movedTo + QStringLiteral(".journal"));
        return result;
    }
    // Changes kept in files of their own come back before anything is
    // written (rows of an older layout were numbered anew: later).
    TakenBack taken;
    if (purpose == LoadFor::Owning && !read.container.migrated)
        taken = TakeBackKeptChanges(settingsFolder, read.base, rows);
    table.replaceAll(std::move(rows));

    LoadResult result;
    result.status = read.exists ? LoadStatus::Loaded : LoadStatus::Missing;
    result.setAside = setAside;
    result.changesTakenBack = taken.changes;
    result.takenBackFrom = taken.from;
    result.keptUnreadable = taken.unreadable;
    if (!taken.files.isEmpty()) journal.removeOnceRewritten(taken.files);
    if (read.container.migrated) {
        result.status = LoadStatus::Migrated;
        // A newer program's columns would be lost by rewriting; keep its file.
        if (read.container.dropsData) {
            result.movedTo = FreeNameBeside(path, QStringLiteral("before-migration"));
            if (!QFile::copy(path, result.movedTo)) result.movedTo.clear();
        }
        if (QFileInfo::exists(journalPath))
            QFile::copy(journalPath,
                        FreeNameBeside(journalPath, QStringLiteral("before-migration")));
        journal.compact(settingsFolder);
        return result;
    }
    if (purpose == LoadFor::Reading) return result;
    // Without a container the first save writes one, journal and all.
    if (!read.exists) {
        if (!taken.files.isEmpty()) journal.compact(settingsFolder);
        return result;
    }

    // A journal that could not be read is never written over: it goes aside
    // with its container, and the first start that can read it takes its
    // changes back. Until then the table is the container's.
    if (read.journal.unreadable) {
        qWarning("Journal %s cannot be read (%s)", qPrintable(read.journal.path),
                 qPrintable(read.journal.error));
        result.journalUnreadable = read.journal.error;
        result.journalKeptAs = KeepUnreadableJournal(settingsFolder, read.journal.path);
        if (result.journalKeptAs.isEmpty()) {
            journal.holdOff(settingsFolder);
            return result;
        }
    }

    // What a rewrite beside the saves left: its next journal becomes the
    // journal when it follows this container, and is dropped otherwise.
    bool foldIn = false;
    if (read.journal.fromNext) {
        if (RenameOver(NextJournalPath(settingsFolder), journalPath))
            SyncFolder(settingsFolder);
        else
            foldIn = true; // kept until the rewrite below holds its records
    } else {
        QFile::remove(NextJournalPath(settingsFolder));
    }
    QFile::remove(RewritePath(settingsFolder));

    if (!read.journal.damaged.isEmpty()) {
        const QString aside = FreeNameBeside(journalPath, QStringLiteral("damaged"));
        if (WriteFileAtomically(aside, read.journal.damaged)) result.journalKeptAside = aside;
        qWarning("Journal %s is damaged; its rest was kept as %s", qPrintable(journalPath),
                 qPrintable(aside));
        // Not folded in over the only copy of those records.
        if (result.journalKeptAside.isEmpty()) return result;
    }
    // A journal that held changes, or ended in a torn or damaged record, is
    // folded into the container now, so that it starts again whole. A large
    // container is rewritten beside the saves instead, so that the window
    // does not wait for it: the journal, its torn end cut off, is added to
    // until the rewrite is in place.
    const bool changes = !read.journal.records.empty() || read.journal.torn;
    const bool beside =
        read.base.size >= CurrentRewriteLimits().besideFromBytes && read.journal.wholeBytes > 0;
    if (foldIn || !taken.files.isEmpty() || !read.journal.damaged.isEmpty() ||
        (changes && !beside)) {
        journal.compact(settingsFolder);
    } else {
        journal.adopt(settingsFolder, read.base, read.journal.wholeBytes,
                      int(read.journal.records.size()));
        if (changes) journal.rewriteBeside();
    }
    return result;
}

bool SaveItemTable(const ItemTable& table, const QString& settingsFolder)
{
    return ContainerJournal::For(table).save(settingsFolder);
}

bool CompactItemTable(const ItemTable& table, const QString& settingsFolder,
                      bool onlyWhenJournalled)
{
    ContainerJournal& journal = ContainerJournal::For(table);
    if (onlyWhenJournalled && !journal.hasJournalled()) return true;
    return journal.compact(settingsFolder);
}

} // namespace keepora
