#pragma once

#include "common/data_files.h"
#include "repository/container_writer.h"
#include "repository/item_table_observer.h"
#include "repository/journal_codec.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace keepora {

class ItemTable;

QString JournalPath(const QString& settingsFolder);
// While a rewrite that ran beside the saves is put in place: the journal that
// follows the new container (see ContainerJournal).
QString NextJournalPath(const QString& settingsFolder);
// The new container such a rewrite writes before it is put in place.
QString RewritePath(const QString& settingsFolder);

// Sizes from which the container is rewritten, changeable for tests.
struct RewriteLimits
{
    // The journal is folded in once it is larger than the container and
    // than this.
    qint64 journalBytes = 4 * 1024 * 1024;
    // From this size of the container the rewrite runs beside the saves.
    qint64 besideFromBytes = 8 * 1024 * 1024;
};
void SetRewriteLimits(const RewriteLimits& limits);
const RewriteLimits& CurrentRewriteLimits();

// How the item table reaches the disk. The container holds the whole table
// as of its last rewrite; the journal beside it holds every change since, one
// record per changed row, each synced before the save returns. A change thus
// costs a few hundred bytes and one sync, whatever the size of the history.
//
// The container is rewritten (atomically, the journal begun anew after it)
// when there is no journal to add to, when the table was replaced as a whole,
// when the journal has grown past the container's size, at start when the
// journal held changes, and at close.
//
// Before anything is added to the journal, the container and the journal are
// checked to be still the files at their names: records added to a deleted
// journal would reach no file anyone reads, and everything is written anew.
// An addition that found no room is cut back and the journal kept: the next
// save adds the same rows again.
//
// A large container that the journal outgrew is rewritten beside the saves:
// the rows as they are are copied (their texts shared), and a thread writes
// and syncs them as RewritePath() while every save goes on adding to the
// journal. A later save puts the new container in place: it writes
// NextJournalPath() (a Begin naming the new container, then the records
// added since the copy) and syncs it, renames the new container over the
// old one, then the next journal over the journal. A crash leaves either the
// old container with its whole journal, or the new one with a next journal
// that names it, which the reader takes.
//
// Lives with its table (as the table's save state), told of every change.
class ContainerJournal final : public ItemTableObserver
{
public:
    static ContainerJournal& For(const ItemTable& table);

    explicit ContainerJournal(const ItemTable& table);
    ~ContainerJournal() override;

    // Every change since the last save, durable when it returns true: as
    // journal records or by a rewrite of the container. False when nothing
    // could be written; the next save writes the same changes again.
    bool save(const QString& settingsFolder);
    // Rewrites the container from the whole table and begins an empty
    // journal. False when the container could not be written; the old
    // container and its journal are left as they were.
    bool compact(const QString& settingsFolder);
    // True when a compaction would change something on disk: the journal
    // holds changes, or some are not saved yet.
    bool hasJournalled() const
    {
        return journalRecords_ > 0 || !touched_.empty() || replaced_ || !journal_;
    }
    // A rewrite runs beside the saves and is not in place yet.
    bool rewritingBeside() const { return beside_ != nullptr; }

    // Why the last save failed, as the system said it.
    QString lastError() const { return lastError_; }
    // How many rows (added, changed or removed) are not on disk yet; the
    // whole table when it was replaced and not written since.
    int unsavedCount() const;
    // About how many bytes the next save writes: the records of the unsaved
    // rows, or the whole container when it must be rewritten.
    qint64 bytesToSave() const;
    // The container or the journal of the last save is no longer at its
    // name (deleted with its folder, or replaced by someone else): what is
    // added to the journal now would reach no file anyone reads.
    bool filesGone() const;
    // Lets go of the files of the last save: the next save writes the
    // container and a journal anew.
    void forgetFiles();
    // Removes `paths` once the table has been written whole and the folder
    // synced: they hold changes that are in the table and, until then, in
    // no file the next start reads on its own.
    void removeOnceRewritten(const QStringList& paths);
    // For the end, when a save failed: adds the unsaved rows to the journal
    // one record at a time, each synced, as many as there is room for.
    // Returns how many were added; the rest stay unsaved.
    int appendWhatFits();
    // The unsaved changes as a journal of their own that follows the
    // container on disk (a Begin record, then one record per unsaved row;
    // every row when the table was replaced): for a file elsewhere when the
    // folder has no room.
    QByteArray unsavedAsJournal() const;
    // Starts a rewrite beside the saves now (after adopt(), for a journal
    // that holds changes); a later save puts it in place.
    void rewriteBeside();

    // Nothing is written to `settingsFolder` from now on: a journal there
    // could not be read, nor kept aside, and a save would write over it.
    void holdOff(const QString& settingsFolder);

    // The table was just loaded from `settingsFolder`: its container is
    // `base`, and the journal there holds `journalBytes` of whole records
    // begun for it (0: none that can be added to). Later saves add to it.
    void adopt(const QString& settingsFolder, const JournalBase& base, qint64 journalBytes,
               int journalRecords);

    void rowsAboutToBeReset() override { writer_.rowsAboutToBeReset(); }
    void rowsReset() override { writer_.rowsReset(); }
    void rowAboutToBeInserted(int index) override { writer_.rowAboutToBeInserted(index); }
    void rowInserted(int index) override { writer_.rowInserted(index); }
    void rowChanged(int index) override { writer_.rowChanged(index); }
    void rowAboutToBeRemoved(int index) override { writer_.rowAboutToBeRemoved(index); }
    void rowRemoved(int index) override { writer_.rowRemoved(index); }
    void rowTouched(qint32 id) override { touched_.push_back(id); }
    void rowsReplaced() override;

private:
    struct Beside;
    bool append();
    // Cuts the journal back to `size` bytes after a failed addition.
    bool cutBack(qint64 size);
    void startBeside();
    // Puts a rewrite that has finished in place.
    void finishBeside();
    // Waits for a rewrite that runs and throws it away.
    void abandonBeside();
    bool beginJournal(const JournalBase& base);
    // Opens `path` as the journal to add to; false when it cannot be.
    bool openJournal(const QString& path, QIODevice::OpenMode mode);
    bool journalFull() const;
    bool needsRewrite(const QString& settingsFolder) const;
    // The container now at the folder's name is the one just written.
    void containerWritten(const JournalBase& base);
    std::vector<qint32> unsavedIds() const;

    const ItemTable& table_;
    ContainerWriter writer_;
    std::vector<qint32> touched_; // IDs changed since the last save
    bool replaced_ = true;        // no journal record can say what changed
    QString folder_;
    std::unique_ptr<QFile> journal_; // open for adding; none when it cannot be added to
    qint64 containerBytes_ = 0;
    int journalRecords_ = 0;
    std::unique_ptr<Beside> beside_;
    qint64 besideAgainAt_ = 0; // journal size from which a failed one is tried again
    // The files of the last save, to notice when they are gone.
    JournalBase base_; // the container on disk, as its journal names it
    std::optional<FileIdentity> containerId_;
    QStringList removeOnceRewritten_;
    QString heldOff_;
    QString lastError_;
};

} // namespace keepora
