#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keepora {

// The entries of "Apps not to store": each names a program whose copies are
// not kept. Only an entry's file name counts (an entry may be a full path),
// and it is a regular expression found anywhere in the program's name,
// regardless of letter case.

// Why an entry cannot be used: the entry as written, the compiler's message
// and the offset in the entry where it stopped (0 before the first
// character); -1 when the pattern compiled but matching it failed (it is
// too costly).
struct ExclusionEntryProblem
{
    QString entry;
    QString message;
    qsizetype offset = 0;

    // One line for the user naming the entry and the reason.
    QString describe() const;
    friend bool operator==(const ExclusionEntryProblem&, const ExclusionEntryProblem&) = default;
};

// The pattern an entry stands for: its file-name part.
QString ExclusionPatternOf(const QString& entry);

// Nothing when `entry` can be used (an empty one counts as unused and fine).
std::optional<ExclusionEntryProblem> ExclusionEntryCheck(const QString& entry);

// True when one of `entries` matches `programName`. An entry that is not a
// valid pattern, or too costly to match, matches nothing: it goes to
// `problems` (when given) and the others still count.
bool MatchesExclusion(const QStringList& entries, const QString& programName,
                      std::vector<ExclusionEntryProblem>* problems = nullptr);

} // namespace keepora
