#pragma once

#include <functional>

#include <QString>

namespace keepora {

// Process-wide set-up done before any window exists.
void MaskFloatingPointExceptions();

// Set-up the browser engine of the previews needs before the application
// object exists. The engine refuses to start as the administrator with its
// sandbox on; only then is the sandbox left off.
void PrepareBrowserEngine();

// Without TZ the C library looks at the system's zone file again on every
// conversion to local time, which makes a walk of 100 000 dates some 25
// times slower. Names that file once, when TZ is not set. A change of the
// system's time zone is then seen at the next start.
void FixLocalTimeZone();

// Large clipboard contents and containers fill tens of megabytes of fresh
// memory, and faulting it in 4 KiB pages costs more than the work itself.
// Restarts the process once with the C library told to back large blocks
// with huge pages; returns when no restart was needed or possible.
void PreferHugePagesForLargeBlocks(char** argv);

// Every thread allocates from the main thread's arena: a thread's own arena
// gets no huge pages, and rows read on another thread at start (a large
// table's) would cost a fresh small page each.
void AllocateInOneArena();

// The one place errors that escape an event handler, and fatal signals, end
// up. The handler shows the error; it must not throw.
using ErrorReportHandler = std::function<void(const QString& what)>;
void SetErrorReportHandler(ErrorReportHandler handler);
void ReportError(const QString& what);
// Installs handlers for fatal signals and std::terminate that report through
// the handler above and then end the process.
void InstallCrashHandler();

} // namespace keepora
