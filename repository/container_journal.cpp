#include "repository/container_journal.h"

#include "common/atomic_file.h"
#include "common/data_files.h"
#include "common/scrambler.h"
#include "platform/file_sync.h"
#include "repository/container_file.h"
#include "repository/container_packet.h"
#include "repository/item_table.h"

#include <QDir>
#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <utility>

namespace keepora {

namespace {

// The journal's last write failed for want of room (a full disk, a quota).
bool NoRoomLeft(const QFile& file, int error)
{
    return file.error() == QFileDevice::ResourceError || error == ENOSPC || error == EDQUOT;
}

// Past this size the container's bytes are not kept between rewrites: with
// the journal, rewrites are rare, and the memory is the table's size again.
constexpr qint64 kKeepWriterBytes = 8 * 1024 * 1024;

// Below limits().journalBytes the journal is never worth a rewrite of the
// container; above it, once it is larger than the container, replaying it
// at start would cost more than the rewrite.
RewriteLimits& limits()
{
    static RewriteLimits current;
    return current;
}

// What the thread of a rewrite beside the saves made.
struct Rewritten
{
    bool ok = false;
    JournalBase base;
    QString error;
};

// Writes `rows` as the scrambled container at `path` and syncs it.
Rewritten WriteContainer(const std::vector<ItemRow>& rows, const QString& path)
{
    Rewritten done;
    QByteArray bytes = SerializeRows(ItemColumns(), rows);
    ScrambleBytes(bytes.constData(), bytes.size(), bytes.data(), bytes.size(),
                  DefaultScrambleKey());
    done.base = JournalBase::Of(bytes);
    QFile file(path);
    if (OpenDataFile(file, QIODevice::WriteOnly | QIODevice::Truncate, &done.error) !=
        DataFileOpen::Opened)
        return done;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !SyncFileData(file)) {
        done.error = file.errorString();
        file.close();
        QFile::remove(path);
        return done;
    }
    done.ok = true;
    return done;
}

} // namespace

struct ContainerJournal::Beside
{
    QString folder;
    qint64 journalBytes = 0; // the journal's size when the rows were copied
    int journalRecords = 0;
    std::future<Rewritten> result;
};

void SetRewriteLimits(const RewriteLimits& newLimits)
{
    limits() = newLimits;
}

const RewriteLimits& CurrentRewriteLimits()
{
    return limits();
}

QString NextJournalPath(const QString& settingsFolder)
{
    return JournalPath(settingsFolder) + QStringLiteral(".next");
}

QString RewritePath(const QString& settingsFolder)
{
    return ContainerPath(settingsFolder) + QStringLiteral(".rewrite");
}

QString JournalPath(const QString& settingsFolder)
{
    return ContainerPath(settingsFolder) + QStringLiteral(".journal");
}

ContainerJournal& ContainerJournal::For(const ItemTable& table)
{
    if (auto* journal = dynamic_cast<ContainerJournal*>(table.saveState())) return *journal;
    auto journal = std::make_unique<ContainerJournal>(table);
    ContainerJournal& made = *journal;
    table.setSaveState(std::move(journal));
    return made;
}

ContainerJournal::ContainerJournal(const ItemTable& table) : table_(table), writer_(table) {}

ContainerJournal::~ContainerJournal()
{
    abandonBeside();
}

void ContainerJournal::rowsReplaced()
{
    replaced_ = true;
    touched_.clear();
}

bool ContainerJournal::journalFull() const
{
    return journal_->size() > std::max(limits().journalBytes, containerBytes_);
}

bool ContainerJournal::needsRewrite(const QString& settingsFolder) const
{
    return replaced_ || !journal_ || settingsFolder != folder_ ||
           (journalFull() && containerBytes_ < limits().besideFromBytes);
}

void ContainerJournal::holdOff(const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    abandonBeside();
    heldOff_ = settingsFolder;
    journal_.reset();
}

bool ContainerJournal::save(const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    if (settingsFolder == heldOff_) return compact(settingsFolder);
    // Records added to a journal that was deleted (with its folder, say)
    // would reach no file anyone reads: everything is written anew.
    if (settingsFolder == folder_ && filesGone()) {
        qWarning("The container or journal in %s is no longer the one saved to; writing anew",
                 qPrintable(settingsFolder));
        forgetFiles();
    }
    if (replaced_ || !journal_ || settingsFolder != folder_) return compact(settingsFolder);
    finishBeside();
    if (!journal_) return compact(settingsFolder);
    const bool beside = containerBytes_ >= limits().besideFromBytes;
    if (journalFull() && !beside) return compact(settingsFolder);
    if (!touched_.empty() && !append()) {
        // A journal cut back to its last whole record for want of room is
        // added to again by the next save: a rewrite would need far more
        // room than the records that did not fit. One that failed otherwise
        // is left behind for a rewrite.
        if (journal_) return false;
        return compact(settingsFolder);
    }
    if (beside && journalFull() && !beside_ && journal_->size() >= besideAgainAt_) startBeside();
    return true;
}

void ContainerJournal::startBeside()
{
    auto job = std::make_unique<Beside>();
    job->folder = folder_;
    job->journalBytes = journal_->size();
    job->journalRecords = journalRecords_;
    // The texts are shared, not copied; the thread only reads them.
    std::vector<ItemRow> rows = table_.rows();
    job->result =
        std::async(std::launch::async, [rows = std::move(rows), path = RewritePath(folder_)] {
            return WriteContainer(rows, path);
        });
    beside_ = std::move(job);
}

void ContainerJournal::rewriteBeside()
{
    std::lock_guard lock(ContainerLock());
    if (!beside_ && journal_) startBeside();
}

void ContainerJournal::abandonBeside()
{
    if (!beside_) return;
    beside_->result.wait();
    QFile::remove(RewritePath(beside_->folder));
    beside_.reset();
}

void ContainerJournal::finishBeside()
{
    if (!beside_ || beside_->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    const std::unique_ptr<Beside> job = std::move(beside_);
    const Rewritten done = job->result.get();
    const QString rewrite = RewritePath(job->folder);
    const QString journalPath = JournalPath(job->folder);
    const QString nextPath = NextJournalPath(job->folder);
    const auto giveUp = [&](const char* what, const QString& error) {
        qWarning("Rewriting %s beside the saves failed (%s): %s",
                 qPrintable(ContainerPath(job->folder)), what, qPrintable(error));
        QFile::remove(rewrite);
        QFile::remove(nextPath);
        // Tried again once the journal has grown by another quarter.
        besideAgainAt_ = journal_ ? journal_->size() + journal_->size() / 4 : 0;
    };
    if (!done.ok) return giveUp("writing", done.error);
    if (job->folder != folder_ || !journal_) return giveUp("folder", QStringLiteral("changed"));

    // The records added since the rows were copied follow the new container.
    QFile old(journalPath);
    QString error;
    if (OpenDataFile(old, QIODevice::ReadOnly, &error) != DataFileOpen::Opened)
        return giveUp("reading the journal", error);
    if (!old.seek(job->journalBytes)) return giveUp("reading the journal", old.errorString());
    const QByteArray since = old.readAll();
    old.close();
    if (job->journalBytes + since.size() != journal_->size())
        return giveUp("reading the journal", QStringLiteral("short read"));
    if (!WriteFileAtomically(nextPath, EncodeJournalBegin(done.base) + since, &error))
        return giveUp("writing the next journal", error);
    // From here a crash leaves the new container with the next journal
    // that names it, or the old one with its whole journal.
    if (!RenameOver(rewrite, ContainerPath(folder_)))
        return giveUp("renaming", QString::fromLocal8Bit(std::strerror(errno)));
    const bool named = SyncFolder(folder_);
    containerWritten(done.base);
    journalRecords_ -= job->journalRecords;
    writer_.forget();
    journal_.reset();
    if (!named || !RenameOver(nextPath, journalPath) || !SyncFolder(folder_)) {
        // The reader takes the next journal; the next save rewrites.
        qWarning("Putting %s in place failed", qPrintable(nextPath));
        return;
    }
    openJournal(journalPath, QIODevice::WriteOnly | QIODevice::Append);
    besideAgainAt_ = 0;
}

bool ContainerJournal::append()
{
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    QByteArray records;
    for (const qint32 id : touched_) {
        const ItemRow* row = table_.findById(id);
        records += row ? EncodeJournalPut(*row) : EncodeJournalRemove(id);
    }
    const qint64 before = journal_->size();
    if (journal_->write(records) == records.size() && SyncFileData(*journal_)) {
        journalRecords_ += int(touched_.size());
        touched_.clear();
        return true;
    }
    const int error = errno;
    const bool noRoom = NoRoomLeft(*journal_, error);
    lastError_ =
        error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : journal_->errorString();
    qWarning("Adding to %s failed: %s", qPrintable(journal_->fileName()), qPrintable(lastError_));
    if (!cutBack(before) || !noRoom) journal_.reset();
    return false;
}

bool ContainerJournal::cutBack(qint64 size)
{
    // Half a record would read as damage once more records follow it.
    journal_->unsetError();
    return journal_->resize(size) && journal_->seek(size) && SyncFileData(*journal_);
}

int ContainerJournal::appendWhatFits()
{
    std::lock_guard lock(ContainerLock());
    if (!journal_ || replaced_ || filesGone()) return 0;
    std::vector<qint32> left;
    int added = 0;
    for (const qint32 id : unsavedIds()) {
        if (!journal_) {
            left.push_back(id);
            continue;
        }
        const ItemRow* row = table_.findById(id);
        const QByteArray record = row ? EncodeJournalPut(*row) : EncodeJournalRemove(id);
        const qint64 before = journal_->size();
        if (journal_->write(record) == record.size() && SyncFileData(*journal_)) {
            ++journalRecords_;
            ++added;
            continue;
        }
        // A smaller record may still fit.
        left.push_back(id);
        if (!cutBack(before)) journal_.reset();
    }
    touched_ = std::move(left);
    return added;
}

std::vector<qint32> ContainerJournal::unsavedIds() const
{
    std::vector<qint32> ids = touched_;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

int ContainerJournal::unsavedCount() const
{
    return replaced_ ? int(table_.rows().size()) : int(unsavedIds().size());
}

qint64 ContainerJournal::bytesToSave() const
{
    qint64 records = 0;
    if (replaced_) {
        for (const ItemRow& row : table_.rows())
            records += EncodeJournalPut(row).size();
        return records;
    }
    for (const qint32 id : unsavedIds()) {
        const ItemRow* row = table_.findById(id);
        records += row ? EncodeJournalPut(*row).size() : EncodeJournalRemove(id).size();
    }
    return needsRewrite(folder_) ? containerBytes_ + records : records;
}

QByteArray ContainerJournal::unsavedAsJournal() const
{
    QByteArray journal = EncodeJournalBegin(base_);
    if (replaced_) {
        for (const ItemRow& row : table_.rows())
            journal += EncodeJournalPut(row);
        return journal;
    }
    for (const qint32 id : unsavedIds()) {
        const ItemRow* row = table_.findById(id);
        journal += row ? EncodeJournalPut(*row) : EncodeJournalRemove(id);
    }
    return journal;
}

bool ContainerJournal::filesGone() const
{
    if (folder_.isEmpty()) return false;
    // The journal grows: its name must lead to the file open, as it is now.
    if (journal_ && IdentityAt(JournalPath(folder_)) != IdentityOf(*journal_)) return true;
    return containerId_ && IdentityAt(ContainerPath(folder_)) != containerId_;
}

void ContainerJournal::forgetFiles()
{
    std::lock_guard lock(ContainerLock());
    abandonBeside();
    journal_.reset();
    containerId_.reset();
    writer_.forget();
    replaced_ = true;
}

void ContainerJournal::removeOnceRewritten(const QStringList& paths)
{
    removeOnceRewritten_ += paths;
}

void ContainerJournal::containerWritten(const JournalBase& base)
{
    base_ = base;
    containerBytes_ = base.size;
    containerId_ = IdentityAt(ContainerPath(folder_));
}

bool ContainerJournal::openJournal(const QString& path, QIODevice::OpenMode mode)
{
    auto file = std::make_unique<QFile>(path);
    // Unbuffered: a record that did not fit is cut back at once, and no
    // buffered rest of it is written later.
    if (OpenDataFile(*file, mode | QIODevice::Unbuffered) != DataFileOpen::Opened) return false;
    journal_ = std::move(file);
    return true;
}

bool ContainerJournal::compact(const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    if (settingsFolder == heldOff_) {
        lastError_ = QStringLiteral("its journal could not be read nor kept aside");
        qWarning("Not saving to %s: %s", qPrintable(settingsFolder), qPrintable(lastError_));
        return false;
    }
    // This rewrite holds everything a rewrite beside the saves would.
    abandonBeside();
    const QByteArrayView bytes = writer_.prepare(settingsFolder);
    const QString path = ContainerPath(settingsFolder);
    // One attempt: whoever saves decides when to try again (see
    // HistorySaver), and nothing here keeps the window waiting.
    QString error;
    if (!WriteFileAtomically(path, bytes, &error)) {
        qWarning("Saving %s failed: %s", qPrintable(path), qPrintable(error));
        lastError_ = error;
        // The old container and its journal still hold everything up to the
        // last save, and touched_ what came after: a later save adds those
        // to that journal, or rewrites again.
        writer_.forget();
        if (settingsFolder != folder_) journal_.reset();
        return false;
    }
    // The new container's name must be on disk before the new journal's:
    // the other way round, a crash could leave the old container beside a
    // journal that does not follow it, and the changes since the last
    // rewrite would be in neither.
    const bool named = SyncFolder(settingsFolder);
    // From here the old journal describes an older container and is never
    // replayed again (its Begin record names that container).
    folder_ = settingsFolder;
    containerWritten(JournalBase::Of(bytes));
    touched_.clear();
    replaced_ = false;
    journal_.reset();
    journalRecords_ = 0;
    // Without that certainty no journal is begun: the next save rewrites
    // the container again.
    if (named) beginJournal(base_);
    if (containerBytes_ > kKeepWriterBytes) writer_.release();
    QFile::remove(NextJournalPath(settingsFolder));
    // What these files held is in the container now, and its name on disk.
    if (named) {
        for (const QString& kept : std::exchange(removeOnceRewritten_, {}))
            QFile::remove(kept);
    }
    return true;
}

bool ContainerJournal::beginJournal(const JournalBase& base)
{
    const QString path = JournalPath(folder_);
    QString error;
    if (!WriteFileAtomically(path, EncodeJournalBegin(base), &error)) {
        // Every save rewrites the container until a journal can be begun.
        qWarning("Beginning %s failed: %s", qPrintable(path), qPrintable(error));
        return false;
    }
    return openJournal(path, QIODevice::WriteOnly | QIODevice::Append);
}

void ContainerJournal::adopt(const QString& settingsFolder, const JournalBase& base,
                             qint64 journalBytes, int journalRecords)
{
    std::lock_guard lock(ContainerLock());
    abandonBeside();
    folder_ = settingsFolder;
    containerWritten(base);
    touched_.clear();
    replaced_ = false;
    journal_.reset();
    journalRecords_ = journalRecords;
    if (journalBytes > 0 && openJournal(JournalPath(settingsFolder), QIODevice::ReadWrite)) {
        if (journal_->resize(journalBytes) && journal_->seek(journalBytes)) return;
        journal_.reset();
    }
    journalRecords_ = 0;
    if (!beginJournal(base)) replaced_ = true;
}

} // namespace keepora
