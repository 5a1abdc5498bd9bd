/*
 * Holds the working folder's data for the running program and decides when it is written. A change
 * to the item table asks for a save, which runs at once or waits for the open batch, then writes
 * unsaved icons first and hands the table to the history saver. The same batch counter makes the
 * program count as busy, so a close asked for meanwhile is announced when the outermost batch
 * ends. Features are called in the order they were added.
 */
#include "session/program_session.h"

#include "platform/prompts.h"
#include "repository/container_file.h"
#include "session/history_saver.h"
#include "session/program_feature.h"
#include "settings/secret_protector.h"
#include "settings/setting_keys.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/translate.h"

#include <QEventLoop>
#include <QTimer>

namespace keepora {

namespace {
// A batch that runs longer than this writes as it goes: a crash loses at
// most about this much of it.
constexpr qint64 kLongBatchSaveMs = 1000;
} // namespace

ProgramSession::ProgramSession(IPrompts& prompts, QObject* parent)
    : QObject(parent), prompts_(prompts)
{
    // Posting or deleting a row asks for the save by itself, so code that changes the table this
    // way needs no call of its own.
    items_.setAfterPost([this] { requestSave(); });
    items_.setAfterDelete([this] { requestSave(); });
    saver_ = std::make_unique<HistorySaver>(items_);
    connect(saver_.get(), &HistorySaver::statusChanged, this, &ProgramSession::status);
    connect(saver_.get(), &HistorySaver::historyRewritten, this, [this](int items, bool written) {
        if (closed_) return;
        // The saver writes only the item list anew; the icons and settings belong to the same
        // folder and are written again here.
        SaveIconList(icons_, folders_.settingsFolder);
        saveSettings();
        const QString text =
            written ? Translate(QStringLiteral("The files of Keepora's item list were deleted "
                                               "while it ran. Keepora wrote its %1 items anew."))
                          .arg(items)
                    : Translate(QStringLiteral("The files of Keepora's item list were deleted "
                                               "while it ran, and its %1 items could not be "
                                               "written anew yet. Keepora tries again."))
                          .arg(items);
        emit status(text);
        prompts_.showNotice(text);
    });
}

// Defined here, where the types held by unique_ptr are complete. The saver is the last member and
// so is destroyed first, while the item table it refers to still exists.
ProgramSession::~ProgramSession() = default;

void ProgramSession::createSettings()
{
    // The protector is made first because the settings take a plain pointer to it; as the earlier
    // member it also outlives them.
    protector_ = std::make_unique<SecretProtector>(SecretProtector::DefaultKeyFilePath());
    settings_ = std::make_unique<Settings>(protector_.get());
}

void ProgramSession::dropSettings()
{
    settings_.reset();
}

bool ProgramSession::saveSettings()
{
    if (!settings_) return false;
    return SaveSettings(folders_.settingsFolder, *settings_, prompts_);
}

void ProgramSession::setActive(bool on)
{
    // The settings file is written only when the stored value differs, but the signal below goes
    // out on every call.
    if (settings_ && settings_->boolValue(keys::OrvantoActive) != on) {
        settings_->setBool(keys::OrvantoActive, on);
        saveSettings();
    }
    active_ = on;
    emit activeChanged(on);
}

void ProgramSession::requestSave()
{
    // Nothing is written after the close: the table is emptied there.
    if (closed_) return;
    saveDirty_ = true;
    // The clock starts with the outermost batch and again after each write in it. A change 400 ms
    // in is only marked; one at 1000 ms or later is written at once. No timer runs, so it takes a
    // new change to cause such a write.
    if (saveDeferral_ > 0 && lastBatchSave_.isValid() &&
        lastBatchSave_.elapsed() < kLongBatchSaveMs)
        return;
    flushPendingSave();
}

void ProgramSession::flushPendingSave()
{
    if (!saveDirty_ || closed_) return;
    // Cleared before the write, so a change reported while it runs marks the table again. It stays
    // cleared when the save fails, since retries are the saver's work.
    saveDirty_ = false;
    writeItemTable();
    if (saveDeferral_ > 0) lastBatchSave_.start();
}

void ProgramSession::writeItemTable()
{
    // The icons the rows name are on disk before the rows are.
    if (icons_.hasUnsavedIcons()) SaveIconList(icons_, folders_.settingsFolder);
    // When this fails, the saver says so in the status line and tries again.
    if (saver_->save(folders_.settingsFolder)) emit itemsDurable();
}

void ProgramSession::followFolder()
{
    saver_->follow(folders_.settingsFolder);
}

std::optional<QString> ProgramSession::exitQuestion()
{
    // Changes a batch still holds are written first, so the saver's answer takes them into
    // account. No value means there is nothing to ask.
    flushPendingSave();
    return saver_->exitQuestion(folders_.settingsFolder);
}

void ProgramSession::leaveFolder(bool fold)
{
    saver_->close(folders_.settingsFolder, fold);
}

void ProgramSession::setRemakeFolders(std::function<void()> remake)
{
    saver_->remakeFolders = std::move(remake);
}

ProgramSession::SaveBatch::SaveBatch(ProgramSession& session) : session_(session)
{
    // Only the step from 0 to 1 starts the clock and holds the icon saves; a nested batch just
    // raises the count.
    if (session_.saveDeferral_++ == 0) {
        session_.lastBatchSave_.start();
        session_.icons_.holdSaves(true);
    }
}

ProgramSession::SaveBatch::~SaveBatch()
{
    // With two batches open, the inner one takes the count from 2 to 1 and leaves here; the outer
    // one reaches 0 and does the saving.
    if (--session_.saveDeferral_ > 0) return;
    session_.icons_.holdSaves(false);
    session_.flushPendingSave();
    // The flush writes icons only along with a changed table; this catches icons that changed
    // without it.
    if (session_.icons_.hasUnsavedIcons())
        SaveIconList(session_.icons_, session_.folders_.settingsFolder);
    // A close that came while the batch waited runs once nothing of the
    // batch is left on the stack.
    if (session_.closePending_ && !session_.starting_ && !session_.closed_)
        QTimer::singleShot(0, &session_, [session = &session_] {
            // Asked again because the close may have run between the batch's end and this call.
            if (!session->closed_) emit session->closeDue();
        });
}

bool ProgramSession::busy() const
{
    if (starting_ || saveDeferral_ > 0) return true;
    for (const auto& check : busyChecks_)
        if (check()) return true;
    return false;
}

void ProgramSession::addBusyCheck(std::function<bool()> check)
{
    busyChecks_.append(std::move(check));
}

// Only asks the waits to end: a pause returns once control is back in its own loop, so callers may
// still be on the stack afterwards.
void ProgramSession::abortWaits()
{
    prompts_.dismissOpen();
    for (const auto& breaker : std::as_const(waitBreakers_))
        breaker();
    for (QEventLoop* loop : std::as_const(pauseLoops_))
        loop->quit();
}

void ProgramSession::addWaitBreaker(std::function<void()> breaker)
{
    waitBreakers_.append(std::move(breaker));
}

void ProgramSession::pause(int ms)
{
    if (closing()) return;
    QEventLoop loop;
    // The loop is the timer's context, so a timer left over from a pause cut short goes with it.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    pauseLoops_.append(&loop);
    loop.exec();
    // The list points at a loop on this stack frame, so the entry must go before the function
    // returns.
    pauseLoops_.removeAll(&loop);
}

void ProgramSession::addFeature(ProgramFeature* feature)
{
    // The list does not own the feature, which must live as long as the session may call it.
    features_.append(feature);
}

void ProgramSession::folderOpened()
{
    for (ProgramFeature* feature : std::as_const(features_))
        feature->folderOpened();
}

void ProgramSession::started()
{
    for (ProgramFeature* feature : std::as_const(features_))
        feature->started();
}

void ProgramSession::settingsClosed(bool accepted)
{
    for (ProgramFeature* feature : std::as_const(features_))
        feature->settingsClosed(accepted);
}

void ProgramSession::closeFeatures()
{
    for (ProgramFeature* feature : std::as_const(features_))
        feature->closing();
}

} // namespace keepora
