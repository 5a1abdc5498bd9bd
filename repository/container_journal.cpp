#include "repository/container_journal.h"

#include "common/atomic_file.h"
#include "platform/file_sync.h"
#include "repository/container_file.h"
#include "repository/item_table.h"

#include <QDir>
#include <QThread>
#include <QtDebug>
#include <algorithm>

namespace keepora {

namespace {

constexpr int kSaveAttempts = 3;
constexpr unsigned long kSavePauseMs = 500;
// Below this the journal is never worth a rewrite of the container; above
// it, once it is larger than the container, replaying it at start would cost
// more than the rewrite.
constexpr qint64 kJournalCompactBytes = 4 * 1024 * 1024;
// Past this size the container's bytes are not kept between rewrites: with
// the journal, rewrites are rare, and the memory is the table's size again.
constexpr qint64 kKeepWriterBytes = 8 * 1024 * 1024;

} // namespace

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

ContainerJournal::~ContainerJournal() = default;

void ContainerJournal::rowsReplaced()
{
    replaced_ = true;
    touched_.clear();
}

bool ContainerJournal::journalFull() const
{
    return journal_->size() > std::max(kJournalCompactBytes, containerBytes_);
}

bool ContainerJournal::save(const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    if (replaced_ || !journal_ || settingsFolder != folder_ || journalFull())
        return compact(settingsFolder);
    if (touched_.empty()) return true;
    if (append()) return true;
    // A journal that cannot be added to is left behind for a rewrite.
    journal_.reset();
    return compact(settingsFolder);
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
    qWarning("Adding to %s failed: %s", qPrintable(journal_->fileName()),
             qPrintable(journal_->errorString()));
    // Half a record would read as damage once more records follow it.
    journal_->unsetError();
    if (!journal_->resize(before) || !SyncFileData(*journal_)) journal_.reset();
    return false;
}

bool ContainerJournal::compact(const QString& settingsFolder)
{
    std::lock_guard lock(ContainerLock());
    const QByteArrayView bytes = writer_.prepare(settingsFolder);
    const QString path = ContainerPath(settingsFolder);
    bool written = false;
    for (int attempt = 1; attempt <= kSaveAttempts && !written; ++attempt) {
        QString error;
        written = WriteFileAtomically(path, bytes, &error);
        if (written) break;
        qWarning("Saving %s failed (attempt %d): %s", qPrintable(path), attempt, qPrintable(error));
        if (attempt < kSaveAttempts) QThread::msleep(kSavePauseMs);
    }
    if (!written) {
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
    containerBytes_ = bytes.size();
    touched_.clear();
    replaced_ = false;
    journal_.reset();
    journalRecords_ = 0;
    // Without that certainty no journal is begun: the next save rewrites
    // the container again.
    if (named) beginJournal(JournalBase::Of(bytes));
    if (containerBytes_ > kKeepWriterBytes) writer_.release();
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
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    journal_ = std::move(file);
    return true;
}

void ContainerJournal::adopt(const QString& settingsFolder, const JournalBase& base,
                             qint64 journalBytes, int journalRecords)
{
    std::lock_guard lock(ContainerLock());
    folder_ = settingsFolder;
    containerBytes_ = base.size;
    touched_.clear();
    replaced_ = false;
    journal_.reset();
    journalRecords_ = journalRecords;
    if (journalBytes > 0) {
        auto file = std::make_unique<QFile>(JournalPath(settingsFolder));
        if (file->open(QIODevice::ReadWrite) && file->resize(journalBytes) &&
            file->seek(journalBytes)) {
            journal_ = std::move(file);
            return;
        }
    }
    journalRecords_ = 0;
    if (!beginJournal(base)) replaced_ = true;
}

} // namespace keepora
