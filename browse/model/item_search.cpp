/*
 * Matches item texts against a LIKE pattern and uses that to narrow the item model to the rows a
 * search lets through. LikePattern sorts its pattern into a kind once, when built, so that
 * matches() can go straight to a byte search, a Qt search or the full wildcard walk.
 * ItemSearchFilter keeps the matching model rows in rows_; while no search is active that list is
 * empty and row numbers pass through unchanged. setSearchText() fills it, and the handlers
 * connected in the constructor keep it in step with the model's signals, so active_ must not
 * change between an about-to signal and its counterpart.
 */
#include "browse/model/item_search.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "browse/model/item_model.h"

namespace keepora {

namespace {
inline char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Case-insensitive search of an ASCII needle (already lower-cased).
bool ContainsAscii(QStringView haystack, QStringView needle)
{
    const qsizetype n = needle.size();
    if (n == 0) return true;
    const char16_t first = needle[0].unicode();
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
    const char16_t* h = reinterpret_cast<const char16_t*>(haystack.utf16());
    const char16_t* p = reinterpret_cast<const char16_t*>(needle.utf16());
    // A needle longer than the text makes `last` negative, so the loop does not run and the answer
    // is false.
    for (qsizetype i = 0, last = haystack.size() - n; i <= last; ++i) {
        if (h[i] != first && h[i] != firstUpper) continue;
        qsizetype k = 1;
        // Place 0 is settled by the test above, so the comparison starts at 1. Only the text is
        // folded, as the needle is lower case already.
        while (k < n && FoldAscii(h[i + k]) == p[k])
            ++k;
        if (k == n) return true;
    }
    return false;
}

inline char FoldAsciiByte(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// The same on UTF-8 bytes: no byte of a non-ASCII character is below 0x80,
// so only ASCII characters can match. Sixteen places are tried at a time by
// the needle's first and last character (either case), so that only the
// places where both fit are compared in full.
bool ContainsAsciiBytes(const char* h, qsizetype size, const char* p, qsizetype n)
{
    // The needle's first and last bytes are read below, so an empty one has to be answered here.
    if (n == 0) return true;
    if (size < n) return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    const char first = p[0];
    const char lastChar = p[n - 1];
    const char firstUpper = upper(first);
    const qsizetype last = size - n; // last place the needle can start
    const auto restMatches = [&](qsizetype at) {
        qsizetype k = 1;
        while (k < n && FoldAsciiByte(h[at + k]) == p[k])
            ++k;
        return k == n;
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i firstLower = _mm_set1_epi8(first);
    const __m128i firstUpperV = _mm_set1_epi8(firstUpper);
    const __m128i lastLower = _mm_set1_epi8(lastChar);
    const __m128i lastUpper = _mm_set1_epi8(upper(lastChar));
    // Both loads must stay inside the text: the second ends at byte i + n + 14, and i + 15 <= last
    // keeps that at or below size - 1. With size 20 and n 3, last is 17: the block at 0 runs, the
    // one at 16 does not, and places 16 and 17 are left to the loop below.
    for (; i + 15 <= last; i += 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
        const __m128i both = _mm_and_si128(
            _mm_or_si128(_mm_cmpeq_epi8(starts, firstLower), _mm_cmpeq_epi8(starts, firstUpperV)),
            _mm_or_si128(_mm_cmpeq_epi8(ends, lastLower), _mm_cmpeq_epi8(ends, lastUpper)));
        unsigned mask = unsigned(_mm_movemask_epi8(both));
        // The lowest set bit is the earliest candidate: a mask of binary 100100 tries i + 2 and
        // then, with that bit cleared, i + 5.
        while (mask != 0) {
            if (restMatches(i + __builtin_ctz(mask))) return true;
            mask &= mask - 1;
        }
    }
#endif
    // Takes over where the blocks stopped, or does the whole search for short texts and for builds
    // without SSE2.
    for (; i <= last; ++i)
        if ((h[i] == first || h[i] == firstUpper) && restMatches(i)) return true;
    return false;
}
} // namespace

// Recognises "%text%" and prepares the text for the faster searches. "%Foo%" gives plain_ "foo"
// and the same bytes in asciiNeedle_; "%a_b%" has an inner wildcard, so the flags stay false and
// matchFrom() does the work.
LikePattern::LikePattern(const QString& pattern) : pattern_(pattern)
{
    // At least two characters, so that a lone "%" is not taken as both start and end. "%%" leaves
    // an empty inner text, which counts as ASCII and matches everything.
    if (pattern.size() >= 2 && pattern.startsWith(QLatin1Char('%')) &&
        pattern.endsWith(QLatin1Char('%'))) {
        const QString inner = pattern.mid(1, pattern.size() - 2);
        if (!inner.contains(QLatin1Char('%')) && !inner.contains(QLatin1Char('_'))) {
            plain_ = inner;
            isPlain_ = true;
            asciiPlain_ =
                std::all_of(inner.begin(), inner.end(), [](QChar c) { return c.unicode() < 128; });
            if (asciiPlain_) {
                plain_ = inner.toLower();
                asciiNeedle_ = plain_.toLatin1();
            }
            // The folded character decides, not the one typed: the Kelvin sign is non-ASCII but
            // folds to "k", so an ASCII text can still hold it, whereas "é" folds to itself and
            // rules such texts out.
            needsNonAscii_ = std::any_of(inner.begin(), inner.end(),
                                         [](QChar c) { return c.toCaseFolded().unicode() >= 128; });
        }
    }
}

bool LikePattern::matches(QStringView text) const
{
    // asciiPlain_ implies isPlain_, so it has to be tested first or the cheaper search would not
    // be reached.
    if (asciiPlain_) return ContainsAscii(text, plain_);
    if (isPlain_) return text.contains(plain_, Qt::CaseInsensitive);
    return matchFrom(text);
}

bool LikePattern::matches(const CompactText& text) const
{
    if (asciiPlain_)
        return ContainsAsciiBytes(text.bytes(), text.byteCount(), asciiNeedle_.constData(),
                                  asciiNeedle_.size());
    // Turns down an ASCII row for a search such as "é" before the text is converted.
    if (isPlain_ && needsNonAscii_ && text.isAscii()) return false;
    return matches(QStringView(text.toString()));
}

// With "%ab" on "aab", "%" notes starT 0, "a" fits and "b" fails against the second "a"; p then
// returns to just after "%" and t to 1, from where "ab" fits to the end.
bool LikePattern::matchFrom(QStringView text) const
{
    // Wildcard matching with one back-track point for the last "%".
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    while (t < text.size()) {
        // "%" has to be tested before the literal case, or a percent sign in the text would use it
        // up as an ordinary character.
        if (p < pattern_.size() && pattern_.at(p) == QLatin1Char('%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern_.size() &&
                   (pattern_.at(p) == QLatin1Char('_') ||
                    pattern_.at(p).toCaseFolded() == text[t].toCaseFolded())) {
            ++p;
            ++t;
        } else if (starP >= 0) {
            // Lets the last "%" swallow one more character and tries again. Earlier ones need no
            // second try: the leftmost fit of what lies between them leaves the most text for the
            // rest.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, so what is left of the pattern fits only if it is all "%".
    while (p < pattern_.size() && pattern_.at(p) == QLatin1Char('%'))
        ++p;
    return p == pattern_.size();
}

ItemSearchFilter::ItemSearchFilter(ItemModel& model, QObject* parent)
    : QAbstractProxyModel(parent), model_(model)
{
    QAbstractProxyModel::setSourceModel(&model);
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] {
        rebuild();
        endResetModel();
    });
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // Only the unfiltered case can announce its rows here. With a search active,
                // whether new rows match is unknown until the model holds them.
                if (!active_) beginInsertRows({}, first, last);
            });
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                if (!active_) {
                    endInsertRows();
                    return;
                }
                const int count = last - first + 1;
                // Old entries are renumbered before the new rows are tested and announced: with
                // rows_ {2, 5, 8} and model rows 5 to 6 inserted it becomes {2, 7, 10}, and a
                // match at 5 then goes in at position 1.
                const int at = lowerBound(first);
                for (std::size_t i = std::size_t(at); i < rows_.size(); ++i)
                    rows_[i] += count;
                std::vector<int> added;
                for (int r = first; r <= last; ++r)
                    if (accepts(r)) added.push_back(r);
                if (added.empty()) return;
                beginInsertRows({}, at, at + int(added.size()) - 1);
                rows_.insert(rows_.begin() + at, added.begin(), added.end());
                endInsertRows();
            });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (!active_) {
                    beginRemoveRows({}, first, last);
                    return;
                }
                // The entries leave while the model still has the rows. Numbers behind the gap
                // stay right until the model lets its rows go, and rowsRemoved lowers them then:
                // {2, 5, 8} without rows 5 to 6 is {2, 8} here and {2, 6} afterwards.
                const int from = lowerBound(first);
                const int to = lowerBound(last + 1);
                if (to > from) {
                    beginRemoveRows({}, from, to - 1);
                    rows_.erase(rows_.begin() + from, rows_.begin() + to);
                    endRemoveRows();
                }
            });
    connect(&model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                if (!active_) {
                    endRemoveRows();
                    return;
                }
                const int count = last - first + 1;
                for (std::size_t i = std::size_t(lowerBound(first)); i < rows_.size(); ++i)
                    rows_[i] -= count;
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                // An edit can bring a row into the search or drop it out. `at` is looked up afresh
                // for each row because the inserts and removals below shift positions; for a row
                // not shown it is the place it would take.
                for (int r = from.row(); r <= to.row(); ++r) {
                    const int at = lowerBound(r);
                    const bool shown =
                        !active_ || (at < int(rows_.size()) && rows_[std::size_t(at)] == r);
                    const bool match = accepts(r);
                    if (shown && match) {
                        const int row = active_ ? at : r;
                        Q_EMIT dataChanged(index(row, from.column()), index(row, to.column()),
                                           roles);
                    } else if (match) {
                        beginInsertRows({}, at, at);
                        rows_.insert(rows_.begin() + at, r);
                        endInsertRows();
                    } else if (shown) {
                        beginRemoveRows({}, at, at);
                        rows_.erase(rows_.begin() + at);
                        endRemoveRows();
                    }
                }
            });
    connect(&model, &QAbstractItemModel::headerDataChanged, this,
            &QAbstractItemModel::headerDataChanged);
}

bool ItemSearchFilter::accepts(int sourceRow) const
{
    if (!active_) return true;
    const ItemRow& row = model_.rowAt(sourceRow);
    return pattern_.matches(row.Caption) || pattern_.matches(row.ApplicationName) ||
           pattern_.matches(row.CopiedFrom) || pattern_.matches(row.Notes);
}

void ItemSearchFilter::setSearchText(const QString& text)
{
    beginResetModel();
    text_ = text;
    active_ = !text.isEmpty();
    // A typed "%" or "_" keeps its wildcard meaning: "a_b" becomes "%a_b%" and goes through
    // matchFrom(). active_ and pattern_ must be set before rebuild(), which reads both, and within
    // the reset, since rowCount() switches with active_.
    pattern_ = active_ ? LikePattern(QLatin1Char('%') + text + QLatin1Char('%')) : LikePattern();
    rebuild();
    endResetModel();
}

void ItemSearchFilter::rebuild()
{
    rows_.clear();
    if (!active_) return;
    const int count = model_.rowCount();
    // Going upwards leaves rows_ ascending, which lowerBound() depends on.
    for (int r = 0; r < count; ++r)
        if (accepts(r)) rows_.push_back(r);
}

int ItemSearchFilter::lowerBound(int sourceRow) const
{
    return int(std::lower_bound(rows_.begin(), rows_.end(), sourceRow) - rows_.begin());
}

QModelIndex ItemSearchFilter::mapToSource(const QModelIndex& proxy) const
{
    if (!proxy.isValid() || proxy.row() >= rowCount()) return {};
    return model_.index(sourceRowOf(proxy.row()), proxy.column());
}

QModelIndex ItemSearchFilter::mapFromSource(const QModelIndex& source) const
{
    if (!source.isValid()) return {};
    if (!active_) return index(source.row(), source.column());
    const int at = lowerBound(source.row());
    // For a row the search hides, lowerBound() gives the next shown row or the end, so both are
    // checked before the position is used.
    if (at >= int(rows_.size()) || rows_[std::size_t(at)] != source.row()) return {};
    return index(at, source.column());
}

QModelIndex ItemSearchFilter::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || column >= ItemModel::ColumnCount ||
        row >= (active_ ? int(rows_.size()) : model_.rows()))
        return {};
    return createIndex(row, column);
}

QModelIndex ItemSearchFilter::parent(const QModelIndex&) const
{
    return {};
}

int ItemSearchFilter::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return active_ ? int(rows_.size()) : model_.rowCount();
}

int ItemSearchFilter::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : model_.columnCount();
}

} // namespace keepora
