#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstring>

namespace keepora {

// A text field of an item row, held as the bytes the container writes for it
// (UTF-8, unpaired surrogates in their three-byte form: packet_text.h) in one
// shared, immutable block. A history of 100 000 items is mostly its texts:
// in UTF-16 each of them would take twice the bytes of most texts, and a
// QString's 24 bytes per field six times a row. This one takes 12 bytes
// (4-byte aligned, so the row's small fields fill the gaps) and converts to
// and from QString where the program shows or edits a text; saving and
// loading copy its bytes as they are.
//
// Copies share the block (the count is atomic: rows are copied on other
// threads). A prefix() shares it too: an item's caption is mostly the
// beginning of its text.
class CompactText
{
public:
    CompactText() noexcept = default;
    CompactText(const QString& text) : CompactText(QStringView(text)) {}
    CompactText(QStringView text);
    CompactText(const char16_t* text) : CompactText(QStringView(text)) {}
    CompactText(QLatin1StringView text) : CompactText(QString(text)) {}
    CompactText(const char* utf8) : CompactText(QString::fromUtf8(utf8)) {}
    CompactText(const CompactText& other) noexcept;
    CompactText(CompactText&& other) noexcept;
    CompactText& operator=(const CompactText& other) noexcept;
    CompactText& operator=(CompactText&& other) noexcept;
    ~CompactText();

    // `bytes` as EncodePacketText writes them, into `out`; false, leaving
    // `out` as it was, when they are not (see DecodePacketText).
    static bool FromPacketText(const char* bytes, qsizetype length, CompactText& out);
    // The same without the check, for bytes this program encoded itself.
    static CompactText FromTrustedPacketText(const char* bytes, qsizetype length);

    // Makes texts that are meant to stay, one after another (the rows of a
    // loaded table), out of shared slabs of 2 MB instead of one allocation
    // each: a large history loads without a hundred thousand calls to malloc
    // and without their bookkeeping in every block. A slab is given back when
    // the last text made in it is gone. Not to be shared between threads;
    // the texts it makes are like any other.
    class Batch
    {
    public:
        Batch() = default;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;
        ~Batch();
        // `bytes` as the packet writer writes them, checked beforehand.
        CompactText make(const char* bytes, qsizetype length);
        // `text` carved anew out of this batch's slabs, so that whatever
        // held it before can go; a text too large for a slab has a block of
        // its own already and is handed back as it is.
        CompactText keep(const CompactText& text);

    private:
        friend class CompactText;
        struct Slab;
        Slab* slab_ = nullptr;
        qsizetype used_ = 0;
    };

    operator QString() const { return toString(); }
    QString toString() const;
    // As QString::toUtf8() would give it.
    QByteArray toUtf8() const;
    // The stored bytes are the text's UTF-8 as they stand: it holds no
    // unpaired surrogate.
    bool isPlainUtf8() const;
    void clear() { *this = CompactText(); }

    bool isEmpty() const { return size_ == 0; }
    // The stored bytes (not '\0'-terminated).
    const char* bytes() const;
    qsizetype byteCount() const { return size_; }
    QByteArrayView view() const { return {bytes(), qsizetype(size_)}; }
    // Only ASCII characters, so a byte is a character.
    bool isAscii() const;
    // UTF-16 code units of the text, what QString::size() would say.
    qsizetype length() const;

    // The first `byteCount` bytes as a text sharing this one's block; they
    // must end where a character ends.
    CompactText prefix(qsizetype byteCount) const;
    bool sharesBlockWith(const CompactText& other) const;
    // True when this text's bytes begin `other`'s (and end where one of its
    // characters ends).
    bool isPrefixOf(const CompactText& other) const;

    friend bool operator==(const CompactText& a, const CompactText& b) noexcept
    {
        return a.size_ == b.size_ &&
               (a.size_ == 0 || std::memcmp(a.bytes(), b.bytes(), a.size_) == 0);
    }
    friend bool operator==(const CompactText& a, QStringView b) { return a.equals(b); }
    friend bool operator==(const CompactText& a, const QString& b) { return a.equals(b); }
    friend bool operator==(const CompactText& a, const char16_t* b)
    {
        return a.equals(QStringView(b));
    }
    friend bool operator==(const CompactText& a, QLatin1StringView b)
    {
        return a.equals(QString(b));
    }
    friend bool operator==(const CompactText& a, const char* b)
    {
        return a.equals(QString::fromUtf8(b));
    }

private:
    struct Block;
    bool equals(QStringView text) const;
    Block* block() const
    {
        Block* b;
        std::memcpy(&b, pointer_, sizeof b);
        return b;
    }
    void setBlock(Block* b) { std::memcpy(pointer_, &b, sizeof b); }
    void release() noexcept;

    // The block's address, kept as bytes so that the whole takes 12 bytes
    // with an alignment of 4.
    alignas(4) unsigned char pointer_[sizeof(void*)] = {};
    quint32 size_ = 0;
};

static_assert(sizeof(CompactText) == 12 && alignof(CompactText) == 4);

} // namespace keepora
