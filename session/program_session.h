#pragma once

#include "common/folders.h"
#include "repository/icon_list.h"
#include "repository/item_table.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

namespace keepora {

class HistorySaver;
class IPrompts;
class ProgramFeature;
class SecretProtector;
class Settings;

// What the running program is, apart from its windows: the working folder's
// item table, icon list and settings, the secret protector, the folder set,
// the batching of saves, and the state of a close. Features reach the
// program's data through it and never through the main window.
//
// A close and the waits that run an event loop (a question, a sound, a
// pause) meet here: `closing()` turns true as soon as a close is asked for,
// `abortWaits()` ends every wait a feature registered, and a close asked for
// while something is `busy()` runs once that has unwound (`closeDue`).
class ProgramSession : public QObject
{
    Q_OBJECT
public:
    explicit ProgramSession(IPrompts& prompts, QObject* parent = nullptr);
    ~ProgramSession() override;

    Folders& folders() { return folders_; }
    const Folders& folders() const { return folders_; }
    ItemTable& items() { return items_; }
    const ItemTable& items() const { return items_; }
    IconList& icons() { return icons_; }
    const IconList& icons() const { return icons_; }
    // The grid's content-type entries, by icon index.
    QList<int>& contentTypes() { return contentTypes_; }
    // Absent before the start and after the close; every user copes with that.
    Settings* settings() const { return settings_.get(); }
    SecretProtector* protector() const { return protector_.get(); }
    // Makes the settings (with defaults) and the protector of their secrets.
    void createSettings();
    // Frees the settings at the close: nothing reads them afterwards.
    void dropSettings();
    bool saveSettings();

    // The item table changed: it is written now, or at the end of the batch
    // that is open (a long batch still writes about once a second).
    void requestSave();
    // Writes what a batch still holds.
    void flushPendingSave();
    // The table of the working folder was just loaded: its files are
    // watched, and saves go there from now on.
    void followFolder();
    // Before an exit the user asked for: when items are still not on disk
    // (a full disk), the question whether to exit all the same.
    std::optional<QString> exitQuestion();
    // The last save before the program ends or leaves the folder; what
    // finds no room is kept for the next start. With `fold`, the journal
    // is folded into the container.
    void leaveFolder(bool fold);
    // Makes the folders of the item list again after they were deleted
    // under the running program (and takes the folder's lock again).
    void setRemakeFolders(std::function<void()> remake);
    // Whether the table was loaded from the working folder and is saved there.
    bool ownsTable() const { return tableOwned_; }
    void setOwnsTable(bool owned) { tableOwned_ = owned; }

    // Saves asked for while it lives are made once, when the outermost batch ends.
    class SaveBatch
    {
    public:
        explicit SaveBatch(ProgramSession& session);
        ~SaveBatch();
        SaveBatch(const SaveBatch&) = delete;
        SaveBatch& operator=(const SaveBatch&) = delete;

    private:
        ProgramSession& session_;
    };

    // The close.
    bool closing() const { return closePending_ || closed_; }
    bool closed() const { return closed_; }
    void setClosed() { closed_ = true; }
    bool closePending() const { return closePending_; }
    void setClosePending(bool pending) { closePending_ = pending; }
    // The start-up runs (and may wait in boxes of its own).
    bool starting() const { return starting_; }
    void setStarting(bool starting) { starting_ = starting; }
    // Something runs that a close must let unwind first: the start-up, a
    // batch of saves, or what a feature says (an open dialog, say).
    bool busy() const;
    void addBusyCheck(std::function<bool()> check);
    // Ends every wait that runs an event loop: open boxes, pauses, and what
    // features registered (a sound, a dialog).
    void abortWaits();
    void addWaitBreaker(std::function<void()> breaker);
    // Waits while the program handles its other events; ends early at a close.
    void pause(int ms);

    // The program's features, told of its turning points in this order.
    void addFeature(ProgramFeature* feature);
    void folderOpened();
    void started();
    void settingsClosed(bool accepted);
    void closeFeatures();

    // The Active switch: while off, nothing copied or saved is kept.
    bool active() const { return active_; }
    // Stored in the settings when it changes them.
    void setActive(bool on);

    // The lists the user picks items from (last used, most used,
    // favourites) may have changed: a new item, a use, a mark, a deletion.
    void announceListsChanged() { emit listsChanged(); }

signals:
    void activeChanged(bool active);
    void listsChanged();
    // The item table reached the disk.
    void itemsDurable();
    // A short result for the status line.
    void status(const QString& text);
    // A close asked for while the program was busy can run now.
    void closeDue();

private:
    void writeItemTable();

    IPrompts& prompts_;
    Folders folders_;
    ItemTable items_;
    IconList icons_;
    QList<int> contentTypes_;
    std::unique_ptr<SecretProtector> protector_;
    std::unique_ptr<Settings> settings_;

    int saveDeferral_ = 0;
    bool saveDirty_ = false;
    // When the table last reached the disk inside a batch.
    QElapsedTimer lastBatchSave_;
    bool tableOwned_ = false;

    bool active_ = true;
    bool closed_ = false;
    bool closePending_ = false;
    bool starting_ = false;
    QList<QEventLoop*> pauseLoops_;
    QList<std::function<bool()>> busyChecks_;
    QList<std::function<void()>> waitBreakers_;
    QList<ProgramFeature*> features_;
    std::unique_ptr<HistorySaver> saver_;
};

} // namespace keepora
