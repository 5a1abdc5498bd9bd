#pragma once

#include <functional>

#include <QString>

namespace keepora {

// Process-wide set-up done before any window exists.
void MaskFloatingPointExceptions();

// The one place errors that escape an event handler, and fatal signals, end
// up. The handler shows the error; it must not throw.
using ErrorReportHandler = std::function<void(const QString& what)>;
void SetErrorReportHandler(ErrorReportHandler handler);
void ReportError(const QString& what);
// Installs handlers for fatal signals and std::terminate that report through
// the handler above and then end the process.
void InstallCrashHandler();

} // namespace keepora
