#pragma once

#include "capture/source_application.h"
#include "common/folders.h"
#include "platform/clipboard.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace keepora {

class ICaptureHost;
class IClock;
class IFileItemBuilder;
class IProcesses;
class ISoundPlayer;
class IWindowSystem;
class ItemTable;
class Settings;

struct CaptureServices
{
    IClipboard& clipboard;
    IProcesses& processes;
    IWindowSystem& windows;
    IClock& clock;
    ISoundPlayer& sound;
    // The folder set of the working folder; it changes when the user switches.
    const Folders& folders;
};

// The capture cycle: turns each clipboard change into item rows.
class ClipboardCapture
{
public:
    ClipboardCapture(const CaptureServices& services, ItemTable& table,
                     std::function<Settings*()> settings, ICaptureHost& host);

    // Stores files, folders and pictures; without one those copies are not kept.
    void setFileItemBuilder(IFileItemBuilder* builder) { fileItems_ = builder; }

    // Runs one cycle for the clipboard's current content; called again while
    // a cycle waits, it leaves the change to be taken when that cycle ends.
    void CaptureClipboard();
    // Builds and posts one row; nothing happens for an excluded source
    // application. Throws when the row cannot be made (the cycle retries).
    void AddClipboardItem(const QString& content, int kind, bool refreshPreview,
                          const QString& extra);
    void AddFaqItem();
    // Hands the settings' read limit to the clipboard, for the changes it
    // reads from now on.
    void applyReadLimit();

    const SourceApplication& source() const { return source_; }

private:
    struct Attempt
    {
        bool skip = false;
        bool nothingHandled = false;
    };
    void runCycle();
    void runAttempt(Attempt& attempt);
    qint64 ownerProcessId() const;
    IClipboard::ReadProblem readProblem() const;
    void playSound(Settings& settings);
    void reportReadProblem(IClipboard::ReadProblem problem, Settings& settings);
    void reportExclusionProblems(const std::vector<ExclusionEntryProblem>& problems);

    CaptureServices services_;
    ItemTable& table_;
    std::function<Settings*()> settings_;
    ICaptureHost& host_;
    SourceApplication source_;
    IFileItemBuilder* fileItems_ = nullptr;
    std::vector<ExclusionEntryProblem> reportedProblems_; // told once each
    // The content of the cycle that runs, read once for all its steps.
    std::shared_ptr<const ClipboardContent> content_;
    bool running_ = false;
    bool changePending_ = false;
    bool cycleFromWithin_ = false;
    bool pendingFromWithin_ = false;
};

} // namespace keepora
