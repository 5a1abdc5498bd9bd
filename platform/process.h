#pragma once

#include <QString>
#include <functional>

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

// Fresh memory is handed out a page at a time, and on a virtual machine each
// page's first touch is dear: a large history loads into tens of megabytes
// of it. Asks for huge pages for the whole 2 MB pages inside [begin,
// begin + bytes), which the memory must belong to the caller for.
void PreferHugePages(void* begin, std::size_t bytes);
// Gives the whole pages inside [begin, begin + bytes) back to the system;
// they read as zeros when touched again. For memory the caller owns and no
// longer needs the contents of (a buffer's unused end).
void ReleaseUnusedPages(void* begin, std::size_t bytes);
// `bytes` (a power of two) of zeroed memory aligned to their size, in huge
// pages where the system has them; nullptr when there is no memory.
void* MapAlignedBlock(std::size_t bytes);
void UnmapAlignedBlock(void* block, std::size_t bytes);

// Every thread allocates from the main thread's arena: the rows read on
// another thread at start stay in the one heap the program works in, rather
// than in a second heap of their own that is never given back.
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
