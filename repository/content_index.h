#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace keepora {

// Which rows hold a given content text, so that a repeat copy is recognised
// without comparing it against every row. The keys share their data with the
// rows' strings, so the index costs no copy of the contents.
class ContentIndex
{
public:
    void add(const QString& content, qint32 id);
    void remove(const QString& content, qint32 id);
    void clear() { ids_.clear(); }
    // IDs in no particular order; empty when no row holds `content`.
    QList<qint32> find(const QString& content) const { return ids_.value(content); }

private:
    QHash<QString, QList<qint32>> ids_;
};

} // namespace keepora
