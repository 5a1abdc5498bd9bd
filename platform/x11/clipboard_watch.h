#pragma once

#include <QHash>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <xcb/xcb.h>

namespace keepora {
class ClipboardContent;
}

namespace keepora::x11 {

class SelectionReader;

// Watches the CLIPBOARD selection on an X connection and a thread of its
// own, and reads there every change another program makes, whole and with
// the usual time-outs, so that no owner (one that never answers, one that
// stops halfway, one that changes a thousand times a second) can hold up
// the user interface. A change that a newer one supersedes before it was
// read whole is dropped, and a change that comes hard on the heels of
// another is read only once its owner has stayed put for a moment: a burst
// comes out as its newest change.
//
// The owner's process is looked up the moment the change is seen, before
// anything is read: a short-lived owner is gone soon after. The program's
// own changes are left to the program, which has them in memory.
class ClipboardWatch
{
public:
    // `ready` runs on the watch's thread whenever a read starts to wait in
    // take(); it hands the news to the thread that takes it.
    explicit ClipboardWatch(std::function<void()> ready);
    ~ClipboardWatch();
    ClipboardWatch(const ClipboardWatch&) = delete;
    ClipboardWatch& operator=(const ClipboardWatch&) = delete;

    // False when the display or its XFixes extension is out of reach:
    // nothing is watched then.
    bool isWatching() const { return thread_.joinable(); }
    // The most one read takes from the owner; 0 for no limit.
    void setReadLimit(qint64 bytes) { readLimit_ = bytes; }
    // The newest read change not yet taken; null when there is none.
    std::shared_ptr<ClipboardContent> take();
    // Forgets a read that waits, and one that is under way: the program's
    // own change came after them.
    void discardWaiting();

private:
    void run();
    // Takes every event that has arrived; a clipboard change among them
    // becomes the one to handle next.
    void drainEvents();
    // True when `event` is a clipboard change (or, for null, a stop).
    bool noteEvent(const xcb_generic_event_t* event);
    void handle(uint32_t owner);
    // Puts a read in take()'s place, unless the program's own change came
    // since `generation` was current.
    void hand(std::shared_ptr<ClipboardContent> content, uint64_t generation);
    uint64_t generation();

    std::unique_ptr<SelectionReader> reader_;
    uint32_t window_ = 0;
    uint32_t clipboardAtom_ = 0;
    uint8_t changeEvent_ = 0;
    int wakeFd_ = -1;
    const qint64 ownPid_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> readLimit_{0};
    // The owner window of the newest change not yet handled.
    std::optional<uint32_t> pending_;
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastChange_;
    bool inBurst_ = false;
    QHash<uint32_t, QByteArray> atomNames_;
    std::function<void()> ready_;
    std::mutex mutex_;
    std::shared_ptr<ClipboardContent> waiting_;
    uint64_t generation_ = 0;
    std::thread thread_;
};

} // namespace keepora::x11
