/*
 * Decides whether a program name is matched by one of the user's exclusion entries, using PCRE2.
 * Each entry is cut down to its file-name part and compiled; MatchesExclusion then searches the
 * program name with it, while ExclusionEntryCheck stops after compiling. Failures travel as
 * ExclusionEntryProblem values, so one bad entry does not end the loop over the others. Nothing is
 * cached: patterns are compiled again on every call.
 */
#include "capture/exclusion_patterns.h"

#include <memory>
#include <vector>

// Must come before pcre2.h, which uses it to map the generic names to the 16-bit library;
// QString's UTF-16 data is passed to it without conversion.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "settings/translate.h"

#include <pcre2.h>

namespace keepora {

namespace {

// A pattern is the user's own, but a bad one must not stall the capture.
constexpr uint32_t kMatchLimit = 100000;

struct CodeFree
{
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextFree
{
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

QString ErrorText(int errorCode)
{
    PCRE2_UCHAR message[256];
    if (pcre2_get_error_message(errorCode, message, 256) < 0)
        return QStringLiteral("error %1").arg(errorCode);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(message));
}

// Where the file name begins inside the entry.
qsizetype FileNameStart(const QString& entry)
{
    // lastIndexOf gives -1 when a separator is absent, so an entry without one starts at 0;
    // C:\Tools\note starts at 9.
    return qMax(entry.lastIndexOf(QLatin1Char('/')), entry.lastIndexOf(QLatin1Char('\\'))) + 1;
}

// The compiled pattern of `entry`, or why there is none.
Code Compile(const QString& entry, std::optional<ExclusionEntryProblem>& problem)
{
    const qsizetype start = FileNameStart(entry);
    const QString pattern = entry.mid(start);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
                            PCRE2_SIZE(pattern.size()), PCRE2_CASELESS | PCRE2_UTF, &errorCode,
                            &errorOffset, nullptr));
    // PCRE2 counts the offset from the start of the pattern, so the cut-off part is added back:
    // offset 1 after a start of 9 is reported as 10.
    if (!code)
        problem =
            ExclusionEntryProblem{entry, ErrorText(errorCode), start + qsizetype(errorOffset)};
    return code;
}

} // namespace

QString ExclusionEntryProblem::describe() const
{
    if (offset < 0)
        return Translate(QStringLiteral("\"%1\" in Apps not to store could not be matched: %2"))
            .arg(entry, message);
    return Translate(QStringLiteral(
                         "\"%1\" in Apps not to store is not a valid pattern: %2 (at offset %3)"))
        .arg(entry, message)
        .arg(offset);
}

QString ExclusionPatternOf(const QString& entry)
{
    return entry.mid(FileNameStart(entry));
}

std::optional<ExclusionEntryProblem> ExclusionEntryCheck(const QString& entry)
{
    std::optional<ExclusionEntryProblem> problem;
    if (!entry.trimmed().isEmpty()) Compile(entry, problem);
    return problem;
}

bool MatchesExclusion(const QStringList& entries, const QString& programName,
                      std::vector<ExclusionEntryProblem>* problems)
{
    std::unique_ptr<pcre2_match_context, MatchContextFree> context(
        pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context.get(), kMatchLimit);
    for (const QString& entry : entries) {
        // An empty pattern would be found in every program name.
        if (entry.trimmed().isEmpty()) continue;
        std::optional<ExclusionEntryProblem> problem;
        const Code code = Compile(entry, problem);
        if (!code) {
            if (problems) problems->push_back(*problem);
            continue;
        }
        std::unique_ptr<pcre2_match_data, MatchDataFree> data(
            pcre2_match_data_create_from_pattern(code.get(), nullptr));
        const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(programName.utf16()),
                                   PCRE2_SIZE(programName.size()), 0, 0, data.get(), context.get());
        // The first match settles the answer, so later entries are neither compiled nor reported
        // in that call.
        if (rc >= 0) return true;
        // No match is the ordinary outcome; other negative codes, such as reaching kMatchLimit,
        // are problems without a position, hence -1, which describe() words differently.
        if (rc != PCRE2_ERROR_NOMATCH && problems)
            problems->push_back(ExclusionEntryProblem{entry, ErrorText(rc), -1});
    }
    return false;
}

} // namespace keepora
