#include "repository/content_index.h"

namespace keepora {

void ContentIndex::add(const QString& content, qint32 id)
{
    ids_[content].append(id);
}

void ContentIndex::remove(const QString& content, qint32 id)
{
    const auto it = ids_.find(content);
    if (it == ids_.end()) return;
    it->removeOne(id);
    if (it->isEmpty()) ids_.erase(it);
}

} // namespace keepora
