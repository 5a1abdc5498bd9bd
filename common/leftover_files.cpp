#include "common/leftover_files.h"

#include <QDir>
#include <QFile>

namespace keepora {

namespace {

constexpr qsizetype kSuffix = 6;

bool IsTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != kSuffix) return false;
    for (const QChar c : suffix) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

} // namespace

int RemoveUnfinishedWrites(const QString& folder, const QStringList& names)
{
    int removed = 0;
    const QDir dir(folder);
    for (const QString& name : names) {
        const QStringList found = dir.entryList({name + QStringLiteral(".??????")},
                                                QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& entry : found) {
            // The pattern's '?' and a name's own wildcards match more than they should.
            if (!entry.startsWith(name) || entry.size() != name.size() + 1 + kSuffix ||
                entry.at(name.size()) != QLatin1Char('.') ||
                !IsTemporarySuffix(QStringView(entry).sliced(name.size() + 1)))
                continue;
            // A link of that name goes itself, never what it leads to.
            if (QFile::remove(dir.filePath(entry))) ++removed;
        }
    }
    return removed;
}

} // namespace keepora
