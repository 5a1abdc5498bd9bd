/*
 * Keeps a vector of fingerprint and ID pairs in sorted order, so that looking up a content is a
 * binary search followed by a short walk. Adding and removing keep that order in place, while a
 * rebuild fills the vector first and sorts it once.
 */
#include "repository/content_index.h"

#include <QHash>
#include <algorithm>

namespace keepora {

quint64 ContentIndex::Fingerprint(QByteArrayView content)
{
    // The length in the top bits keeps texts of different lengths apart
    // whatever the hash does.
    return quint64(qHash(content, 0x6b65)) ^ (quint64(content.size()) << 40);
}

void ContentIndex::sortEntries()
{
    std::sort(entries_.begin(), entries_.end());
}

void ContentIndex::add(QByteArrayView content, qint32 id)
{
    const Entry entry{Fingerprint(content), id};
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), entry), entry);
}

void ContentIndex::remove(QByteArrayView content, qint32 id)
{
    const Entry entry{Fingerprint(content), id};
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), entry);
    if (it != entries_.end() && it->fingerprint() == entry.fingerprint() && it->id == id)
        entries_.erase(it);
}

QList<qint32> ContentIndex::candidates(QByteArrayView content) const
{
    const quint64 fingerprint = Fingerprint(content);
    // No ID sorts below INT_MIN, so the search lands on the first entry with this fingerprint.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), Entry{fingerprint, INT_MIN});
    QList<qint32> ids;
    for (; it != entries_.end() && it->fingerprint() == fingerprint; ++it)
        ids.append(it->id);
    return ids;
}

} // namespace keepora
