#include "capture/source_application.h"

#include <memory>
#include <stdexcept>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "platform/processes.h"
#include "platform/window_system.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"

namespace keepora {

SourceApplication::SourceApplication(std::function<qint64()> ownerProcessId,
                                     const IProcesses& processes, const IWindowSystem& windows)
    : ownerProcessId_(std::move(ownerProcessId)), processes_(processes), windows_(windows)
{
}

QString SourceApplication::SourceApplicationName() const
{
    QString result = QLatin1String(kOwnProgramName);
    const qint64 owner = ownerProcessId_();
    if (owner <= 0)
        return result;
    QList<ProcessEntry> list;
    if (processes_.GetProcessList(list, false)) {
        for (const ProcessEntry& entry : list) {
            if (entry.id == owner) {
                result = entry.name;
                break;
            }
        }
    }
    return result;
}

QString SourceApplication::ForegroundWindowTitle() const
{
    return windows_.foregroundWindowTitle();
}

bool SourceApplication::IsExcludedApplication(const QString& sourceName, const Settings& settings)
{
    for (const QString& entry : settings.list(keys::AppsNotToStore)) {
        if (entry.trimmed().isEmpty())
            continue;
        // An entry may be a full path; only its file name is the pattern.
        QString fileName = entry;
        fileName = fileName.mid(qMax(fileName.lastIndexOf(QLatin1Char('/')),
                                     fileName.lastIndexOf(QLatin1Char('\\'))) + 1);
        if (PatternFoundIgnoringCase(fileName, sourceName))
            return true;
    }
    return false;
}

namespace {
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
} // namespace

bool PatternFoundIgnoringCase(const QString& pattern, const QString& subject)
{
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeFree> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                      PCRE2_CASELESS | PCRE2_UTF, &errorCode, &errorOffset, nullptr));
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(errorCode, message, 256);
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(message));
        throw std::runtime_error(QStringLiteral("Invalid application pattern \"%1\": %2")
                                     .arg(pattern, text)
                                     .toStdString());
    }
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    // A pattern is the user's own, but a bad one must not stall the capture.
    std::unique_ptr<pcre2_match_context, MatchContextFree> context(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context.get(), 100000);
    const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.utf16()),
                               PCRE2_SIZE(subject.size()), 0, 0, data.get(), context.get());
    if (rc == PCRE2_ERROR_MATCHLIMIT)
        throw std::runtime_error(
            QStringLiteral("Application pattern \"%1\" is too complex").arg(pattern).toStdString());
    return rc >= 0;
}

} // namespace keepora
