#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <thread>

namespace keepora {

class ContainerJournal;
class ItemTable;

// Saves the item table for the main window, and keeps going when the disk
// does not:
//
// - A save that fails (a full disk) leaves the changes in memory and
//   the window free: no further save is tried on this thread until a
//   thread of its own has found room for what the save writes (see
//   ProbeRoom), tried again and again, less often as time passes. The
//   status line says how many items wait.
// - The folder, the container or the journal gone from under the program
//   (deleted, replaced) is noticed at each save and as soon as the folder
//   changes: the folders are made again and everything in memory written
//   anew at once.
// - At the close, what cannot be saved is added to the journal a record at
//   a time as far as there is room, and the rest kept in a file of unsaved
//   changes elsewhere (see kept_changes.h), which the next start takes back.
class HistorySaver final : public QObject
{
    Q_OBJECT
public:
    explicit HistorySaver(const ItemTable& table, QObject* parent = nullptr);
    ~HistorySaver() override;

    // Watches `settingsFolder`, the folder of the table just loaded, before
    // anything is saved there.
    void follow(const QString& settingsFolder);

    // Makes now every change durable in `settingsFolder`: true when all is
    // on disk. While saves are behind, nothing is written here (a retry
    // follows once there is room).
    bool save(const QString& settingsFolder);

    // Before an exit the user asked for: tries once more, and when items are
    // still not on disk, the question whether to exit all the same.
    std::optional<QString> exitQuestion(const QString& settingsFolder);

    struct Closing
    {
        int unsaved = 0; // items on disk nowhere
        QString keptAs;  // the file of unsaved changes, if one was written
    };
    // The last save in `settingsFolder` before the program ends or leaves
    // the folder: with `fold`, the journal is folded into the container.
    Closing close(const QString& settingsFolder, bool fold);

    int unsavedCount() const;
    bool behind() const { return behind_; }

    // Makes the folders of the item list again, after they were deleted.
    std::function<void()> remakeFolders;

signals:
    // For the status line; empty when there is nothing more to say.
    void statusChanged(const QString& text);
    // The files of the item list were gone and were written anew
    // (`written` false: they could not be yet): `items` items.
    void historyRewritten(int items, bool written);

private:
    bool attempt(const QString& settingsFolder);
    QString behindText() const;
    void startProbe();
    void probed(int answer, const QString& error);
    void checkFiles();
    bool rewriteAnew(const QString& settingsFolder);
    void watch(const QString& settingsFolder);
    void joinProbe();

    const ItemTable& table_;
    ContainerJournal& journal_;
    QString folder_;
    bool behind_ = false;
    bool noRoom_ = false;
    QString reason_;
    int retryMs_ = 0;
    QTimer retry_;
    QTimer settle_; // folder changes come in bursts
    QFileSystemWatcher watcher_;
    std::thread probe_;
    bool probing_ = false;
};

} // namespace keepora
