#pragma once

#include <QByteArrayView>
#include <QList>
#include <vector>

namespace keepora {

// Which rows may hold a given content text (its stored bytes, see
// CompactText), so that a repeat copy is recognised without comparing it
// against every row. The index keeps a
// 64-bit fingerprint and an ID per row, sorted (12 bytes a row, no
// allocation per row): the caller compares the few candidates' texts.
class ContentIndex
{
public:
    void add(QByteArrayView content, qint32 id);
    void remove(QByteArrayView content, qint32 id);
    void clear() { entries_.clear(); }
    // Builds the index anew from every (content, id) that `each` hands to
    // the function it is given.
    template <typename Each> void rebuild(std::size_t count, Each each)
    {
        entries_.clear();
        entries_.reserve(count);
        each([this](QByteArrayView content, qint32 id) {
            entries_.push_back({Fingerprint(content), id});
        });
        sortEntries();
    }
    // IDs of the rows whose content has the fingerprint of `content`: every
    // row that holds it and, very rarely, another one. In ID order.
    QList<qint32> candidates(QByteArrayView content) const;

private:
    // The fingerprint in two halves keeps an entry at 12 bytes.
    struct Entry
    {
        Entry(quint64 fingerprint, qint32 id)
            : high(quint32(fingerprint >> 32)), low(quint32(fingerprint)), id(id)
        {
        }
        quint64 fingerprint() const { return quint64(high) << 32 | low; }
        quint32 high;
        quint32 low;
        qint32 id;
        friend bool operator<(const Entry& a, const Entry& b)
        {
            return a.fingerprint() != b.fingerprint() ? a.fingerprint() < b.fingerprint()
                                                      : a.id < b.id;
        }
    };
    static_assert(sizeof(Entry) == 12);
    static quint64 Fingerprint(QByteArrayView content);
    void sortEntries();

    std::vector<Entry> entries_;
};

} // namespace keepora
