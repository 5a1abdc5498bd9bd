#include "repository/container_source.h"

#include "common/scrambler.h"
#include "platform/process.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace keepora {

UnscramblingSource::UnscramblingSource(QFile& file)
    : file_(file), running_(DefaultScrambleKey().start)
{
}

bool UnscramblingSource::read(char* target, qsizetype length)
{
    if (file_.read(target, length) != length) return false;
    running_ = UnscramblePiece(target, target, length, DefaultScrambleKey(), running_);
    return true;
}

ReadAheadSource::ReadAheadSource(PacketSource& inner) : inner_(inner), size_(inner.size())
{
    // The pieces live in one block of huge pages where the system has
    // them: fresh memory is dear to touch page by page, and this one is
    // used over and over while the whole file passes through it.
    block_ = static_cast<char*>(MapAlignedBlock(kBlock));
    if (!block_) {
        fallback_.reset(new (std::nothrow) char[kBlock]);
        if (!fallback_) {
            done_ = true; // reads fail: no memory to read into
            return;
        }
    }
    worker_ = std::thread([this] { run(); });
}

ReadAheadSource::~ReadAheadSource()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (block_) UnmapAlignedBlock(block_, kBlock);
}

bool ReadAheadSource::read(char* target, qsizetype length)
{
    std::unique_lock lock(mutex_);
    while (length > 0) {
        changed_.wait(lock, [&] { return ready_ > 0 || done_; });
        if (ready_ == 0) return false; // the end, or the file failed
        // The worker only fills pieces after the ready ones.
        const Piece piece = pieces_[taken_ % kPieces];
        const qsizetype n = std::min(length, piece.length - offset_);
        lock.unlock();
        std::memcpy(target, piece.bytes + offset_, std::size_t(n));
        lock.lock();
        target += n;
        length -= n;
        offset_ += n;
        if (offset_ == piece.length) {
            offset_ = 0;
            ++taken_;
            --ready_;
            changed_.notify_all();
        }
    }
    return true;
}

void ReadAheadSource::run()
{
    qint64 left = size_;
    std::size_t filled = 0;
    while (left > 0) {
        {
            std::unique_lock lock(mutex_);
            // The piece being read counts as ready until it is wholly read.
            changed_.wait(lock, [&] { return stop_ || ready_ < kPieces; });
            if (stop_) return;
        }
        Piece piece{memory() + (filled % kPieces) * std::size_t(kPiece),
                    qsizetype(std::min<qint64>(kPiece, left))};
        const bool ok = inner_.read(piece.bytes, piece.length);
        const std::lock_guard lock(mutex_);
        if (!ok) break;
        left -= piece.length;
        pieces_[filled % kPieces] = piece;
        ++filled;
        ++ready_;
        changed_.notify_all();
    }
    const std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
}

} // namespace keepora
