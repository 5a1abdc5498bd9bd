#include "browse/model/item_search.h"

#include "browse/model/item_model.h"

namespace keepora {

LikePattern::LikePattern(const QString& pattern) : pattern_(pattern)
{
    if (pattern.size() >= 2 && pattern.startsWith(QLatin1Char('%')) && pattern.endsWith(QLatin1Char('%'))) {
        const QString inner = pattern.mid(1, pattern.size() - 2);
        if (!inner.contains(QLatin1Char('%')) && !inner.contains(QLatin1Char('_'))) {
            plain_ = inner;
            isPlain_ = true;
        }
    }
}

bool LikePattern::matches(const QString& text) const
{
    if (isPlain_)
        return text.contains(plain_, Qt::CaseInsensitive);
    return matchFrom(text, 0, 0);
}

bool LikePattern::matchFrom(const QString& text, int t, int p) const
{
    // Iterative wildcard matching with one back-track point for the last "%".
    int starP = -1;
    int starT = 0;
    while (t < text.size()) {
        if (p < pattern_.size() && pattern_.at(p) == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern_.size() &&
                   (pattern_.at(p) == QLatin1Char('_') ||
                    pattern_.at(p).toCaseFolded() == text.at(t).toCaseFolded())) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern_.size() && pattern_.at(p) == QLatin1Char('%'))
        ++p;
    return p == pattern_.size();
}

ItemSearchFilter::ItemSearchFilter(ItemModel& model, QObject* parent) : QSortFilterProxyModel(parent), model_(model)
{
    setSourceModel(&model);
    setDynamicSortFilter(true);
}

void ItemSearchFilter::setSearchText(const QString& text)
{
    text_ = text;
    pattern_ = text.isEmpty() ? LikePattern() : LikePattern(QLatin1Char('%') + text + QLatin1Char('%'));
    invalidateFilter();
}

bool ItemSearchFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (pattern_.isEmpty())
        return true;
    const ItemRow& row = model_.rowAt(sourceRow);
    return pattern_.matches(row.Caption) || pattern_.matches(row.ApplicationName) ||
           pattern_.matches(row.CopiedFrom) || pattern_.matches(row.Notes);
}

} // namespace keepora
