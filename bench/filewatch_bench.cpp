// File capture under load, on the real kernel:
//  1. the cost of one change that the filter turns away (outside the checked
//     folders or extensions), beside one stat() of the same path;
//  2. a burst of 10 000 such files written by another thread while the
//     user-interface thread measures its longest frame;
//  3. setting up recursive watches on a tree of 20 000 folders: time beside
//     a plain walk of the same tree, and the memory it costs.
// Prints one line per figure.
#include "filewatch/sh_change_notify.h"
#include "filewatch/shell_file_filter.h"
#include "platform/fake/fake_file_changes.h"
#include "platform/linux/inotify_change_source.h"
#include "settings/value_codecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

using namespace keepora;

namespace {

// Finds the first line that starts with `field` and returns the number after it: "VmRSS:   5120
// kB" gives 5120. A file that cannot be opened, or has no such line, gives -1.
qint64 ProcKb(const char* file, const char* field)
{
    QFile f(QString::fromLatin1(file));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Sends changes for paths in "elsewhere" while only "docs" is checked, so the time per event is
// that of a change turned away. The second loop then times stat() on the same paths as the
// yardstick.
void FilteredOutCost(const QString& root)
{
    const QString docs = root + QStringLiteral("docs/");
    QDir().mkpath(docs);
    QDir().mkpath(root + QStringLiteral("elsewhere"));
    const ShellFileFilter filter(JoinCheckedList({docs}), QString(),
                                 {root + QStringLiteral("data/")}, {});
    FakeFileChanges source;
    TSHChangeNotify cn(source);
    int kept = 0;
    cn.OnUpdateItem = [&](TSHChangeNotify*, quint32, const QString& path) {
        kept += filter.accepts(path);
    };
    cn.setHardDriveOnly(false);
    cn.Execute();
    constexpr int kEvents = 200000;
    // Built before the timer starts, so making the strings is not measured; the 200 000 events go
    // round these 1000 paths 200 times.
    QStringList paths;
    for (int i = 0; i < 1000; ++i)
        paths << root + QStringLiteral("elsewhere/file%1.txt").arg(i);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kEvents; ++i)
        source.send(shcne::UpdateItem, paths[i % paths.size()]);
    const double perEvent = timer.nsecsElapsed() / double(kEvents);
    timer.restart();
    struct stat st
    {
    };
    // The folder exists but none of these files were created, so each stat() is a failed lookup
    // and `found` stays 0. Turning the path into its encoded name is part of the time measured.
    int found = 0;
    for (int i = 0; i < kEvents; ++i)
        found += stat(QFile::encodeName(paths[i % paths.size()]).constData(), &st) == 0;
    const double perStat = timer.nsecsElapsed() / double(kEvents);
    std::printf("filtered-out change: %.0f ns per event, one stat() of the same path %.0f ns "
                "(ratio %.2f); kept %d\n",
                perEvent, perStat, perEvent / perStat, kept + found);
}

// Watches the whole root, where only "burstdocs" passes the filter, while a second thread fills
// "burst". Both folders are made before watching begins, so the initial set-up covers them.
void Burst(const QString& root)
{
    const QString docs = root + QStringLiteral("burstdocs/");
    const QString noise = root + QStringLiteral("burst/");
    QDir().mkpath(docs);
    QDir().mkpath(noise);
    const ShellFileFilter filter(JoinCheckedList({docs}), QString(), {}, {});
    InotifyChangeSource source;
    TSHChangeNotify cn(source);
    cn.setFolders({WatchEntry{root, true}});
    qint64 seen = 0;
    int kept = 0;
    const auto take = [&](TSHChangeNotify*, quint32, const QString& path) {
        ++seen;
        kept += filter.accepts(path);
    };
    cn.OnCreate = take;
    cn.OnUpdateItem = take;
    // Connected before Execute(), so the signal cannot be missed. The writer starts only after the
    // wait, which gives up after 60 seconds and lets the run go on.
    QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
    cn.Execute();
    started.wait(60000);

    constexpr int kFiles = 10000;
    QElapsedTimer frame;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    // A frame here is the gap between two ticks of this thread's 5 ms timer. An idle thread shows
    // about 5 ms; a handler that holds the thread for 40 ms delays the next tick and shows up as a
    // gap of at least 40 ms.
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, frame.restart()); });
    // Started before the ticker, because the first tick already calls restart() on it.
    frame.start();
    ticker.start();
    QElapsedTimer total;
    total.start();
    // Writes from its own thread, so the cost of creating the files does not hold up the event
    // loop being measured.
    std::thread writer([&] {
        for (int i = 0; i < kFiles; ++i) {
            QFile file(noise + QStringLiteral("n%1.dat").arg(i));
            if (file.open(QIODevice::WriteOnly)) file.write("x");
        }
    });
    // The ticker fires only while events are processed here. The time limit ends the loop even if
    // fewer than kFiles reports arrive.
    while (seen < kFiles && total.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Must come before `writer` goes out of scope: destroying a thread that is still joinable ends
    // the program. The thread also uses `noise` by reference.
    writer.join();
    std::printf("burst of %d filtered-out files: %lld reported, %d kept, %lld ms in all, "
                "longest frame %lld ms\n",
                kFiles, seen, kept, total.elapsed(), longest);
}

// Builds the tree, walks it for comparison, then times the source alone, with no TSHChangeNotify
// or filter in between.
void Setup(const QString& root)
{
    const QString tree = root + QStringLiteral("tree/");
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 99; ++j)
            QDir().mkpath(tree + QStringLiteral("d%1/e%2").arg(i).arg(j));
    // 1 + 200 + 200 * 99 = 20 001 folders.
    QElapsedTimer timer;
    timer.start();
    qint64 walked = 0;
    // Folders still to be read, the root of the tree included; a stack in place of recursion.
    std::vector<QByteArray> stack{QFile::encodeName(tree)};
    while (!stack.empty()) {
        const QByteArray folder = stack.back();
        stack.pop_back();
        ++walked;
        QDir dir(QFile::decodeName(folder));
        for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            stack.push_back(folder + '/' + QFile::encodeName(name));
    }
    const qint64 walkMs = timer.elapsed();

    // Read after the walk, so that memory the walk itself took is already in the first figures.
    const qint64 rssBefore = ProcKb("/proc/self/status", "VmRSS:");
    const qint64 slabBefore = ProcKb("/proc/meminfo", "Slab:");
    InotifyChangeSource source;
    QSignalSpy started(&source, &IFileChangeSource::watchingStarted);
    // The longest frame of the user-interface thread while the worker sets up.
    QElapsedTimer frame;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longest = qMax(longest, frame.restart()); });
    timer.restart();
    // Running before start() is called, so time that start() holds this thread counts towards the
    // longest frame.
    frame.start();
    ticker.start();
    source.start({WatchEntry{tree, true}}, shcne::Create | shcne::UpdateItem);
    // Taken before the wait, to tell how long the caller is held from how long the whole set-up
    // takes.
    const qint64 startReturned = timer.elapsed();
    // Runs an event loop while it waits, which keeps the ticker going.
    started.wait(120000);
    const qint64 setupMs = timer.elapsed();
    // Read while `source` still exists; its destructor runs only at the end of the function.
    const qint64 rssAfter = ProcKb("/proc/self/status", "VmRSS:");
    const qint64 slabAfter = ProcKb("/proc/meminfo", "Slab:");
    // The folder count is the first argument of the first signal; after a timeout there is none
    // and it prints as 0. A walk of under 1 ms gives ratio 0 in place of a division by zero.
    std::printf("watch set-up of %lld folders: %lld ms (start() returned after %lld ms, longest "
                "frame %lld ms); a plain walk of the same tree %lld ms (ratio %.1f)\n",
                static_cast<long long>(started.value(0).value(0).toLongLong()), setupMs,
                startReturned, longest, walkMs, walkMs ? double(setupMs) / walkMs : 0.0);
    // The kernel's slab memory is the whole machine's: other programs add noise.
    std::printf("memory: program %lld KiB more resident; kernel slab memory %lld KiB more "
                "(whole machine)\n",
                rssAfter - rssBefore, slabAfter - slabBefore);
}

} // namespace

// The measurements share one temporary root. Setup() comes last because Burst() watches that root
// recursively and would otherwise take in the big tree as well.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    FilteredOutCost(root);
    Burst(root);
    Setup(root);
    return 0;
}
