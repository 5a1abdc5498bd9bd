// Files whose copy failed because they were being written, announced again
// once they rest: real files, written by a timer as a busy program would.
#include "filewatch/quiet_file_retry.h"
#include "filewatch/sh_change_notify.h"
#include "platform/fake/fake_file_changes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(QuietFileRetry, AFileIsAnnouncedOnceItRestsAndForgottenWhenGone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("busy.log"));
    Write(path, "0");
    QuietFileRetry retry;
    retry.setQuietTime(100);
    QSignalSpy quiet(&retry, &QuietFileRetry::quiet);
    retry.add(path);

    // Written every 20 ms, five times per quiet time: never quiet meanwhile.
    int writes = 0;
    QTimer writer;
    QObject::connect(&writer, &QTimer::timeout,
                     [&] { Write(path, QByteArray(1 + ++writes % 7, 'w')); });
    writer.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return writes >= 40; }, 10000));
    writer.stop();
    EXPECT_EQ(quiet.size(), 0);
    EXPECT_TRUE(retry.waiting(path));

    ASSERT_TRUE(quiet.wait(5000));
    EXPECT_EQ(quiet.at(0).at(0).toString(), path);
    EXPECT_FALSE(retry.waiting(path));

    // Removed before it rested: nothing to announce.
    retry.add(path);
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !retry.waiting(path); }, 5000));
    EXPECT_EQ(quiet.size(), 1);
}

// The notifier reports the file again as an update, and not after a stop.
TEST(QuietFileRetry, TheNotifierReportsTheFileAgainUntilItStops)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    Write(path, "whole");
    FakeFileChanges source;
    TSHChangeNotify notify(source);
    QStringList updated;
    notify.OnUpdateItem = [&](TSHChangeNotify*, quint32, const QString& file) { updated << file; };
    notify.setFolders({WatchEntry{dir.path(), false}});
    notify.Execute();
    notify.quietRetry().setQuietTime(50);

    notify.ReportAgainWhenQuiet(path);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updated.isEmpty(); }, 5000));
    EXPECT_EQ(updated, QStringList{path});

    notify.ReportAgainWhenQuiet(path);
    notify.Stop();
    EXPECT_FALSE(notify.quietRetry().waiting(path));
    notify.ReportAgainWhenQuiet(path); // stopped: not taken
    EXPECT_FALSE(notify.quietRetry().waiting(path));
}

} // namespace
} // namespace keepora::test
