#include "repository/compact_text.h"

#include "platform/process.h"
#include "repository/packet_text.h"

#include <QVarLengthArray>
#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace keepora {

namespace {
constexpr quint32 kInSlab = 0x80000000u; // the block lies in a slab
constexpr quint32 kCountMask = ~kInSlab;
constexpr std::size_t kSlabBytes = std::size_t(2) << 20;
// Longer texts get an allocation of their own, so that a slab is never
// held by one large text alone.
constexpr qsizetype kLargestInSlab = 64 << 10;
} // namespace

// A count and the bytes after it, in one allocation or inside a slab. The
// count's top bit marks a block in a slab.
struct CompactText::Block
{
    std::atomic<quint32> references;

    char* data() { return reinterpret_cast<char*>(this) + sizeof(Block); }

    static Block* Allocate(qsizetype bytes)
    {
        if (bytes < 0 || quint64(bytes) > std::numeric_limits<quint32>::max())
            throw std::bad_alloc();
        void* memory = std::malloc(sizeof(Block) + std::size_t(bytes));
        if (!memory) throw std::bad_alloc();
        return new (memory) Block{1};
    }
};

// A slab is aligned to its size, so a block finds its slab from its own
// address. `live` counts the blocks in it and one more while a batch still
// carves from it.
struct CompactText::Batch::Slab
{
    std::atomic<qint64> live;

    static Slab* Of(const void* block)
    {
        return reinterpret_cast<Slab*>(reinterpret_cast<quintptr>(block) &
                                       ~quintptr(kSlabBytes - 1));
    }
    static Slab* Create()
    {
        void* memory = MapAlignedBlock(kSlabBytes);
        if (!memory) throw std::bad_alloc();
        return new (memory) Slab{1};
    }
    static void Release(Slab* slab)
    {
        if (slab->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            slab->~Slab();
            UnmapAlignedBlock(slab, kSlabBytes);
        }
    }
};

static_assert(sizeof(std::atomic<quint32>) == 4);

CompactText::Batch::~Batch()
{
    if (!slab_) return;
    // Nothing is carved from the slab after its batch: its untouched end
    // need not stay in memory (a huge page is taken whole at first touch).
    ReleaseUnusedPages(reinterpret_cast<char*>(slab_) + used_, kSlabBytes - std::size_t(used_));
    Slab::Release(slab_);
}

CompactText CompactText::Batch::make(const char* bytes, qsizetype length)
{
    if (length <= 0) return {};
    if (length > kLargestInSlab) return FromTrustedPacketText(bytes, length);
    constexpr qsizetype kHeader =
        (sizeof(Slab) + alignof(Block) - 1) / alignof(Block) * alignof(Block);
    const qsizetype need =
        (qsizetype(sizeof(Block)) + length + alignof(Block) - 1) & ~qsizetype(alignof(Block) - 1);
    if (!slab_ || used_ + need > qsizetype(kSlabBytes)) {
        Slab* fresh = Slab::Create();
        if (slab_) Slab::Release(slab_);
        slab_ = fresh;
        used_ = kHeader;
    }
    auto* block = new (reinterpret_cast<char*>(slab_) + used_) Block{1 | kInSlab};
    used_ += need;
    slab_->live.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(block->data(), bytes, std::size_t(length));
    CompactText text;
    text.setBlock(block);
    text.size_ = quint32(length);
    return text;
}

CompactText CompactText::Batch::keep(const CompactText& text)
{
    if (text.size_ > quint32(kLargestInSlab)) return text;
    return make(text.bytes(), text.size_);
}

CompactText::CompactText(QStringView text)
{
    if (text.isEmpty()) return;
    // Exact size first: most texts are kept for a long time.
    const qsizetype bytes = PacketTextBytes(text);
    Block* b = Block::Allocate(bytes);
    EncodePacketText(text, b->data());
    setBlock(b);
    size_ = quint32(bytes);
}

CompactText::CompactText(const CompactText& other) noexcept : size_(other.size_)
{
    std::memcpy(pointer_, other.pointer_, sizeof pointer_);
    if (Block* b = block()) b->references.fetch_add(1, std::memory_order_relaxed);
}

CompactText::CompactText(CompactText&& other) noexcept : size_(other.size_)
{
    std::memcpy(pointer_, other.pointer_, sizeof pointer_);
    other.setBlock(nullptr);
    other.size_ = 0;
}

CompactText& CompactText::operator=(const CompactText& other) noexcept
{
    if (this != &other) {
        if (Block* b = other.block()) b->references.fetch_add(1, std::memory_order_relaxed);
        release();
        std::memcpy(pointer_, other.pointer_, sizeof pointer_);
        size_ = other.size_;
    }
    return *this;
}

CompactText& CompactText::operator=(CompactText&& other) noexcept
{
    if (this != &other) {
        release();
        std::memcpy(pointer_, other.pointer_, sizeof pointer_);
        size_ = other.size_;
        other.setBlock(nullptr);
        other.size_ = 0;
    }
    return *this;
}

CompactText::~CompactText()
{
    release();
}

void CompactText::release() noexcept
{
    Block* b = block();
    if (b && (b->references.fetch_sub(1, std::memory_order_acq_rel) & kCountMask) == 1) {
        const bool inSlab = (b->references.load(std::memory_order_relaxed) & kInSlab) != 0;
        b->~Block();
        if (inSlab)
            Batch::Slab::Release(Batch::Slab::Of(b));
        else
            std::free(b);
    }
    setBlock(nullptr);
    size_ = 0;
}

bool CompactText::FromPacketText(const char* bytes, qsizetype length, CompactText& out)
{
    if (PacketTextUnits(bytes, length) < 0) return false;
    out = FromTrustedPacketText(bytes, length);
    return true;
}

CompactText CompactText::FromTrustedPacketText(const char* bytes, qsizetype length)
{
    CompactText text;
    if (length <= 0) return text;
    Block* b = Block::Allocate(length);
    std::memcpy(b->data(), bytes, std::size_t(length));
    text.setBlock(b);
    text.size_ = quint32(length);
    return text;
}

const char* CompactText::bytes() const
{
    Block* b = block();
    return b ? b->data() : "";
}

QString CompactText::toString() const
{
    QString text;
    if (size_ != 0 && !DecodePacketText(bytes(), size_, text)) text.clear(); // checked when made
    return text;
}

QByteArray CompactText::toUtf8() const
{
    return isPlainUtf8() ? view().toByteArray() : toString().toUtf8();
}

bool CompactText::isPlainUtf8() const
{
    // Only an unpaired surrogate differs from UTF-8, and it begins with 0xED.
    return std::memchr(bytes(), 0xED, size_) == nullptr;
}

bool CompactText::isAscii() const
{
    return IsAsciiText(bytes(), size_);
}

qsizetype CompactText::length() const
{
    return size_ == 0 ? 0 : qMax<qsizetype>(0, PacketTextUnits(bytes(), size_));
}

CompactText CompactText::prefix(qsizetype byteCount) const
{
    if (byteCount >= qsizetype(size_)) return *this;
    CompactText text;
    if (byteCount <= 0) return text;
    text = *this;
    text.size_ = quint32(byteCount);
    return text;
}

bool CompactText::sharesBlockWith(const CompactText& other) const
{
    return block() != nullptr && block() == other.block();
}

bool CompactText::isPrefixOf(const CompactText& other) const
{
    if (size_ > other.size_ || std::memcmp(bytes(), other.bytes(), size_) != 0) return false;
    // The next byte of `other` must begin a character.
    return size_ == other.size_ || (quint8(other.bytes()[size_]) & 0xC0) != 0x80;
}

bool CompactText::equals(QStringView text) const
{
    if (size_ == 0 || text.isEmpty()) return size_ == 0 && text.isEmpty();
    // Byte counts first: most unequal texts differ in length.
    if (qsizetype(size_) < text.size() || qsizetype(size_) > 3 * text.size()) return false;
    if (PacketTextBytes(text) != qsizetype(size_)) return false;
    QVarLengthArray<char, 512> encoded(size_);
    EncodePacketText(text, encoded.data());
    return std::memcmp(encoded.data(), bytes(), size_) == 0;
}

} // namespace keepora
