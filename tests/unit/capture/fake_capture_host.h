/*
 * Stands in for the host of the capture cycle and lets a test steer it and look at it through
 * public fields. The calls that matter to a test leave a counter, a flag or a text behind, and the
 * rest do nothing. Marking an item used also writes to the table, which is held by reference and
 * so has to outlive the host.
 */
#pragma once

#include "capture/capture_host.h"
#include "repository/item_table.h"

#include <QStringList>
#include <functional>
#include <utility>

namespace keepora {

// The capture cycle's host, recording what it was asked.
class FakeCaptureHost : public ICaptureHost
{
public:
    explicit FakeCaptureHost(ItemTable& table) : table_(table) {}

    bool isActive() const override { return active; }
    bool& copyFromWithin() override { return fromWithin; }
    void MarkItemUsed(bool showInList) override
    {
        // Counted even when there is no current row, so marks can be higher than the sum of
        // TimesUsed.
        ++marks;
        if (!table_.hasCurrent()) return;
        ItemRow row = table_.current();
        row.TimesUsed += 1;
        row.LastUsed = now;
        table_.post(row);
        if (showInList) lastCopied = QStringList{row.Caption};
    }
    void clearLastCopied() override { lastCopied.clear(); }
    void captureFinished() override { ++finished; }
    void RefreshSidebarLists() override { ++sidebarRefreshes; }
    void RefreshPreview() override {}
    void FocusFirstRecord() override {}
    void EnforceLimits() override {}
    bool SaveSettings() override
    {
        ++settingsSaves;
        return true;
    }
    void showStatus(const QString& text) override { statusTexts.append(text); }
    void bringToFront() override { ++raised; }
    void showAlert(const QString& text, int) override { alerts.append(text); }
    void closeAlert() override {}
    void setBusyCursor(bool) override {}
    void pause(int ms) override
    {
        paused += ms;
        // The hook is moved out before it runs, so it fires for one pause only and may itself
        // pause or install another hook.
        if (const auto hook = std::exchange(whilePaused, {})) hook();
    }
    bool closing() const override { return closeRequested; }

    bool active = true;
    bool fromWithin = false;
    int marks = 0;
    int finished = 0;
    int sidebarRefreshes = 0;
    int settingsSaves = 0;
    int paused = 0;
    int raised = 0;
    QStringList alerts;
    QStringList statusTexts;
    QStringList lastCopied;
    // Written to LastUsed by a mark; it stays as it is until the test sets it again.
    QDateTime now;
    bool closeRequested = false;
    std::function<void()> whilePaused;

private:
    ItemTable& table_;
};

} // namespace keepora
