#include "capture/clipboard_capture.h"

#include "capture/capture_host.h"
#include "capture/file_item_builder.h"
#include "capture/file_items.h"
#include "capture/text_items.h"
#include "common/address_tests.h"
#include "common/folders.h"
#include "common/paths.h"
#include "common/text_lines.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "repository/item_ops.h"
#include "repository/item_table.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/translate.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace keepora {

namespace {
constexpr int kAttempts = 3;
constexpr int kAttemptPauseMs = 500;
constexpr int kFailureAlertMs = 10000;
constexpr int kApplicationNameLength = 100;
// A capture sound is a short notice; never wait longer than this for one.
constexpr int kSoundTimeoutMs = 15000;
constexpr qint64 kBytesPerMB = 1024 * 1024;

qint64 ReadLimitBytes(const Settings& settings)
{
    return qMax(1, settings.intValue(keys::ClipboardReadLimitMB)) * kBytesPerMB;
}
} // namespace

ClipboardCapture::ClipboardCapture(const CaptureServices& services, ItemTable& table,
                                   std::function<Settings*()> settings, ICaptureHost& host)
    : services_(services), table_(table), settings_(std::move(settings)), host_(host),
      source_([this] { return ownerProcessId(); }, services.processes, services.windows)
{
}

void ClipboardCapture::CaptureClipboard()
{
    // A change that arrives while a cycle waits (a question, a sound, a
    // pause) is taken once that cycle is through, as the newest change then:
    // cycles never run inside each other, so every cycle keeps the content it
    // began with and rows come in the order of the copies.
    if (running_) {
        changePending_ = true;
        // A copy back made meanwhile belongs to the change it made, not to
        // the cycle that waits.
        pendingFromWithin_ = std::exchange(host_.copyFromWithin(), cycleFromWithin_);
        return;
    }
    running_ = true;
    const auto done = qScopeGuard([this] {
        running_ = false;
        content_.reset();
    });
    do {
        if (std::exchange(changePending_, false))
            host_.copyFromWithin() = std::exchange(pendingFromWithin_, false);
        cycleFromWithin_ = host_.copyFromWithin();
        content_.reset();
        runCycle();
    } while (changePending_ && !host_.closing());
}

void ClipboardCapture::runCycle()
{
    Settings* settings = settings_();
    if (!settings || !host_.isActive() || !settings->boolValue(keys::ClipboardAsSource)) {
        // The program's own change has been seen, kept or not: the next one
        // is another program's.
        host_.copyFromWithin() = false;
        return;
    }
    // An item given back by the program: that use is counted already.
    const bool ownChange = host_.copyFromWithin();

    const std::vector<ItemRow>& rows = table_.rows();
    const qint32 lastIdBefore = rows.empty() ? 0 : rows.back().ID;
    Attempt attempt;
    for (int failures = 0;;) {
        attempt = Attempt{};
        try {
            runAttempt(attempt);
            break;
        } catch (const CaptureCancelled&) {
            // The program is closing: what was kept so far stays, nothing
            // else of the cycle runs.
            return;
        } catch (const std::exception&) {
            ++failures;
            host_.pause(kAttemptPauseMs);
            // A newer change came meanwhile: it is the one to keep now.
            if (host_.closing() || changePending_) return;
            if (failures >= kAttempts) {
                if (settings->boolValue(keys::ShowProgressPopup))
                    host_.showAlert(
                        Translate(QStringLiteral("Keepora failed to keep the last item")),
                        kFailureAlertMs);
                attempt.skip = false;
                attempt.nothingHandled = false;
                break;
            }
        }
        // The settings may have gone away while the pause let other events run.
        settings = settings_();
        if (!settings) return;
    }

    if (const IClipboard::ReadProblem problem = readProblem();
        problem != IClipboard::ReadProblem::None) {
        reportReadProblem(problem, *settings);
        // Part of the copy was lost: unless another of its types made a row,
        // the copy counts as not seen, and no earlier item gets its use.
        if (rows.empty() || rows.back().ID == lastIdBefore) attempt.nothingHandled = true;
    }
    host_.copyFromWithin() = false;
    if (!attempt.nothingHandled) {
        if (attempt.skip)
            host_.clearLastCopied();
        else if (!ownChange)
            host_.MarkItemUsed(true);
        host_.captureFinished();
    }
    host_.RefreshSidebarLists();
    AddFaqItem();
}

void ClipboardCapture::runAttempt(Attempt& attempt)
{
    // The settings live as long as the cycle: a close waits until it ends.
    Settings* const current = settings_();
    if (!current) throw CaptureCancelled();
    Settings& settings = *current;
    services_.clipboard.setReadLimit(ReadLimitBytes(settings));
    content_ = services_.clipboard.content();
    const ClipboardContent& clipboard = *content_;
    const bool html = clipboard.hasHtml();
    const bool text = clipboard.hasText();
    const bool rtf = clipboard.hasRtf();
    const bool image = clipboard.hasImage();
    const bool files = clipboard.hasFileDrop();
    // A password manager's copy is treated like content the program does
    // not handle at all: nothing is stored and no use is counted.
    if ((!html && !text && !rtf && !image && !files) || clipboard.isSecret()) {
        attempt.skip = true;
        attempt.nothingHandled = true;
        return;
    }
    const bool& copyFromWithin = host_.copyFromWithin();

    if (html) {
        const int store = settings.intValue(keys::HTMLStore);
        if (settings.boolValue(keys::CopyHTML) && (store == 0 || store == 2)) {
            const QString block = ReadHtmlBlock(clipboard);
            if (!block.isEmpty() && !ContentExists(table_, block) && !copyFromWithin)
                AddClipboardItem(block, KindHtml, false, QString());
        } else {
            attempt.skip = true;
        }
    }

    if (text && !rtf) {
        const QString content = ReadClipboardText(clipboard);
        if (!content.isEmpty() && !copyFromWithin && !ContentExists(table_, content)) {
            const QStringView trimmed = TrimControlView(content);
            const int store = settings.intValue(keys::HTMLStore);
            if (IsUrl(trimmed)) {
                if (settings.boolValue(keys::CopyURLs))
                    AddClipboardItem(content, KindAddress, false, QString());
                else
                    attempt.skip = true;
            } else if (IsEmailAddress(trimmed)) {
                if (settings.boolValue(keys::CopyEmails))
                    AddClipboardItem(content, KindAddress, false, QString());
                else
                    attempt.skip = true;
            } else if ((!html && settings.boolValue(keys::CopyText)) ||
                       (html && (store == 1 || store == 2))) {
                AddClipboardItem(content, KindText, false, QString());
            } else if (!html) {
                attempt.skip = true;
            }
        }
        if (!attempt.skip) playSound(settings);
    }

    if (image) {
        if (!settings.boolValue(keys::CopyGraphics)) {
            attempt.skip = true;
            return;
        }
        if (!copyFromWithin) {
            if (!fileItems_) {
                attempt.skip = true; // pictures are not kept by this build
                return;
            }
            // Offered PNG bytes are kept as they are; decode only otherwise.
            const QByteArray png = clipboard.imagePng();
            fileItems_->AddImageItem(png.isEmpty() ? clipboard.image() : QImage(), png);
        }
        playSound(settings);
    } else if (files) {
        const bool progress = settings.boolValue(keys::ShowProgressPopup);
        if (progress)
            host_.showAlert(Translate(QStringLiteral(
                                "Wait while copying file/folder (According to your settings)")) +
                                QStringLiteral("..."),
                            0);
        host_.setBusyCursor(true);
        bool anyKept = false;
        bool lastKept = false;
        try {
            for (const QString& path : clipboard.fileDrop()) {
                lastKept = fileItems_ && fileItems_->AddFileOrFolderItem(path);
                anyKept = anyKept || lastKept;
                // A question or a long copy let a close in: the rest waits
                // for the next start.
                host_.checkNotClosing();
            }
        } catch (...) {
            host_.closeAlert();
            host_.setBusyCursor(false);
            throw;
        }
        if (!lastKept) attempt.skip = true;
        host_.closeAlert();
        host_.setBusyCursor(false);
        if (anyKept) playSound(settings);
    } else if (rtf) {
        if (!settings.boolValue(keys::CopyRTF)) {
            attempt.skip = true;
        } else {
            const QString richText = ReadRichText(clipboard);
            if (!richText.isEmpty() && !ContentExists(table_, richText) && !copyFromWithin) {
                // The caption offered with the rich text: its plain text up to
                // the first line end, when it has one. Programs here end lines
                // with LF alone as often as with CR.
                const QString plain = TrimControl(clipboard.text());
                qsizetype end = 0;
                while (end < plain.size() && plain.at(end) != u'\r' && plain.at(end) != u'\n')
                    ++end;
                AddClipboardItem(richText, KindRichText, false,
                                 end < plain.size() ? plain.left(end) : QString());
            }
            if (!attempt.skip) playSound(settings);
        }
    }
}

void ClipboardCapture::AddClipboardItem(const QString& content, int kind, bool refreshPreview,
                                        const QString& extra)
{
    Settings* settings = settings_();
    if (!settings) return;
    const QString sourceName = source_.SourceApplicationName();
    std::vector<ExclusionEntryProblem> problems;
    const bool excluded =
        SourceApplication::IsExcludedApplication(sourceName, *settings, &problems);
    reportExclusionProblems(problems);
    if (excluded) return;
    host_.EnforceLimits();

    ItemRow row;
    row.LastUsed = services_.clock.now();
    row.TheContent = content;
    if (TrimControlView(FirstLineView(content)).isEmpty()) return;
    if (!IsTextKind(kind))
        FillFileKindFields(row, kind, extra, source_.ForegroundWindowTitle(),
                           services_.folders.workingFolder);
    else if (!FillTextKindFields(row, content, kind, extra, source_.ForegroundWindowTitle()))
        return;
    row.ApplicationName = sourceName.left(kApplicationNameLength);
    row.ContentType = kind;
    // One appended row: the grid inserts it without a full refresh, and the
    // container writer only adds it to what it wrote before.
    table_.append(row);
    if (refreshPreview) host_.RefreshPreview();
}

void ClipboardCapture::AddFaqItem()
{
    Settings* settings = settings_();
    if (!settings || settings->boolValue(keys::FAQAdded)) return;
    const QString site = WithTrailingSeparator(settings->text(keys::SiteAddress));
    AddClipboardItem(site + QStringLiteral("faq.html"), KindAddress, true, QString());
    settings->setBool(keys::FAQAdded, true);
    host_.SaveSettings();
    host_.captureFinished();
    host_.FocusFirstRecord();
}

void ClipboardCapture::reportReadProblem(IClipboard::ReadProblem problem, Settings& settings)
{
    QString text;
    switch (problem) {
    case IClipboard::ReadProblem::TooLarge:
        text = Translate(QStringLiteral(
                             "The last copy was not kept: it is larger than the limit of %1 MB"))
                   .arg(ReadLimitBytes(settings) / kBytesPerMB);
        break;
    case IClipboard::ReadProblem::TimedOut:
        text = Translate(QStringLiteral(
            "The last copy was not kept: the program that offered it did not answer in time"));
        break;
    case IClipboard::ReadProblem::Incomplete:
        text = Translate(QStringLiteral("The last copy was not kept: it could not be read whole"));
        break;
    case IClipboard::ReadProblem::None:
        return;
    }
    host_.showStatus(text);
}

void ClipboardCapture::reportExclusionProblems(const std::vector<ExclusionEntryProblem>& problems)
{
    // A mistyped entry matches nothing and costs no copy; the user hears of
    // it once, not at every copy.
    QStringList fresh;
    for (const ExclusionEntryProblem& problem : problems) {
        if (std::find(reportedProblems_.begin(), reportedProblems_.end(), problem) !=
            reportedProblems_.end())
            continue;
        reportedProblems_.push_back(problem);
        fresh << problem.describe();
    }
    if (!fresh.isEmpty())
        host_.showStatus(
            fresh.join(QLatin1Char(' ')) +
            Translate(QStringLiteral(" It matches no program until it is corrected.")));
}

void ClipboardCapture::applyReadLimit()
{
    if (const Settings* settings = settings_())
        services_.clipboard.setReadLimit(ReadLimitBytes(*settings));
}

qint64 ClipboardCapture::ownerProcessId() const
{
    // Rows made outside a cycle (a drop, a saved file) name the clipboard's
    // owner of the moment.
    return content_ ? content_->ownerProcessId() : services_.clipboard.content()->ownerProcessId();
}

IClipboard::ReadProblem ClipboardCapture::readProblem() const
{
    return content_ ? content_->readProblem() : IClipboard::ReadProblem::None;
}

void ClipboardCapture::playSound(Settings& settings)
{
    // A copy that could not be read whole is not one to confirm.
    if (!settings.boolValue(keys::PlaySound) || readProblem() != IClipboard::ReadProblem::None)
        return;
    // The setting names a file in the settings folder, nothing else.
    const QString path =
        ChildPath(services_.folders.settingsFolder, settings.text(keys::SoundFile));
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        services_.sound.playAndWait(path, kSoundTimeoutMs);
        host_.checkNotClosing();
    }
}

} // namespace keepora
