#include "platform/process.h"

#include <QCoreApplication>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace keepora {

namespace {

ErrorReportHandler& handlerSlot()
{
    static ErrorReportHandler handler;
    return handler;
}

void writeStderr(const char* text)
{
    // Only async-signal-safe calls here: this runs inside signal handlers.
    const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

extern "C" void onFatalSignal(int signal)
{
    writeStderr("keepora: fatal signal ");
    writeStderr(strsignal(signal));
    writeStderr("\n");
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void onTerminate()
{
    QString what = QStringLiteral("unhandled exception");
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
    }
    std::fprintf(stderr, "keepora: %s\n", what.toLocal8Bit().constData());
    std::abort();
}

} // namespace

void MaskFloatingPointExceptions()
{
    // glibc starts with every exception masked; a library may have unmasked some.
    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
}

void PrepareBrowserEngine()
{
    // No OpenGL at all unless the user asks for it: the X11 GL integration
    // loads the whole GL driver at the first window (about 60 MB resident
    // with the software driver, and time at start) for the browser engine
    // of a preview that most sessions never open. The engine and its view
    // then compose in software, which is plenty for previews.
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
}

void FixLocalTimeZone()
{
    if (std::getenv("TZ") == nullptr && ::access("/etc/localtime", R_OK) == 0)
        ::setenv("TZ", ":/etc/localtime", 0);
}

namespace {
// `advice` for the whole pages of `page` bytes inside [begin, begin + bytes).
void AdviseWholePages(void* begin, std::size_t bytes, quintptr page, int advice)
{
    const quintptr first = (reinterpret_cast<quintptr>(begin) + page - 1) & ~(page - 1);
    const quintptr last = (reinterpret_cast<quintptr>(begin) + bytes) & ~(page - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
}
} // namespace

void PreferHugePages(void* begin, std::size_t bytes)
{
    AdviseWholePages(begin, bytes, quintptr(2) << 20, MADV_HUGEPAGE);
}

void ReleaseUnusedPages(void* begin, std::size_t bytes)
{
    AdviseWholePages(begin, bytes, quintptr(::sysconf(_SC_PAGESIZE)), MADV_DONTNEED);
}

void* MapAlignedBlock(std::size_t bytes)
{
    // Twice the size, then the unaligned ends are given back.
    void* mapped =
        ::mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<quintptr>(mapped);
    const quintptr aligned = (begin + bytes - 1) & ~quintptr(bytes - 1);
    if (aligned > begin) ::munmap(mapped, aligned - begin);
    const quintptr end = begin + 2 * bytes;
    if (end > aligned + bytes)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), end - aligned - bytes);
    PreferHugePages(reinterpret_cast<void*>(aligned), bytes);
    return reinterpret_cast<void*>(aligned);
}

void UnmapAlignedBlock(void* block, std::size_t bytes)
{
    ::munmap(block, bytes);
}

void AllocateInOneArena()
{
    mallopt(M_ARENA_MAX, 1);
}

void SetErrorReportHandler(ErrorReportHandler handler)
{
    handlerSlot() = std::move(handler);
}

void ReportError(const QString& what)
{
    std::fprintf(stderr, "keepora: error: %s\n", what.toLocal8Bit().constData());
    if (auto& handler = handlerSlot()) handler(what);
}

void InstallCrashHandler()
{
    std::set_terminate(onTerminate);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onFatalSignal);
}

} // namespace keepora
