#pragma once

#include <functional>
#include <vector>

#include <QString>

#include "capture/source_application.h"
#include "platform/clipboard.h"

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
};

// The capture cycle: turns each clipboard change into item rows.
class ClipboardCapture
{
public:
    ClipboardCapture(const CaptureServices& services, ItemTable& table,
                     std::function<Settings*()> settings, ICaptureHost& host);

    // Stores files, folders and pictures; without one those copies are not kept.
    void setFileItemBuilder(IFileItemBuilder* builder) { fileItems_ = builder; }

    // Runs one cycle for the clipboard's current content.
    void CaptureClipboard();
    // Builds and posts one row; nothing happens for an excluded source
    // application. Throws when the row cannot be made (the cycle retries).
    void AddClipboardItem(const QString& content, int kind, bool refreshPreview,
                          const QString& extra);
    void AddFaqItem();

    const SourceApplication& source() const { return source_; }

private:
    struct Attempt
    {
        bool skip = false;
        bool nothingHandled = false;
    };
    void runAttempt(Attempt& attempt);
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
};

} // namespace keepora
