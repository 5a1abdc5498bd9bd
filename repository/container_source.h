#pragma once

#include "repository/container_packet.h"

#include <QFile>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace keepora {

// The container's plain bytes, read and unscrambled a piece at a time.
class UnscramblingSource : public PacketSource
{
public:
    explicit UnscramblingSource(QFile& file);
    qint64 size() const override { return file_.size(); }
    bool read(char* target, qsizetype length) override;

private:
    QFile& file_;
    quint16 running_;
};

// Reads and unscrambles the next pieces of `inner` on a thread of its own
// while the rows of the last ones are decoded: loading a large container is
// reading, unscrambling and decoding, and the first two need not wait for
// the third.
class ReadAheadSource : public PacketSource
{
public:
    explicit ReadAheadSource(PacketSource& inner);
    ~ReadAheadSource() override;
    ReadAheadSource(const ReadAheadSource&) = delete;
    ReadAheadSource& operator=(const ReadAheadSource&) = delete;
    qint64 size() const override { return size_; }
    bool read(char* target, qsizetype length) override;

private:
    static constexpr std::size_t kBlock = 2u << 20;
    static constexpr std::size_t kPieces = 8;
    static constexpr qsizetype kPiece = qsizetype(kBlock / kPieces);
    struct Piece
    {
        char* bytes = nullptr;
        qsizetype length = 0;
    };

    char* memory() const { return block_ ? block_ : fallback_.get(); }
    void run();

    PacketSource& inner_;
    const qint64 size_;
    char* block_ = nullptr;
    std::unique_ptr<char[]> fallback_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Piece pieces_[kPieces];
    std::size_t ready_ = 0; // filled and not yet wholly read
    std::size_t taken_ = 0; // pieces wholly read
    qsizetype offset_ = 0;  // into the piece being read
    bool stop_ = false;
    bool done_ = false;
    std::thread worker_;
};

} // namespace keepora
