// One running program per working folder, with the real program on a
// private desktop: a second start brings the first forward and ends, a lock
// left by a killed program is taken over, and two folders run side by side.
#include "tests/x11/app/keepora_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <csignal>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

QByteArray WindowState(const XSession& x, const QString& window)
{
    return x
        .run(QStringLiteral("xprop"),
             {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")})
        .out;
}

QString ActiveWindow(const XSession& x)
{
    return QString::fromLatin1(
        x.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).out.trimmed());
}

int RowsWithContent(const QJsonArray& rows, const QString& text)
{
    int count = 0;
    for (const QJsonValue& row : rows)
        // A text item ends each line with CR LF.
        count += row.toObject().value(QStringLiteral("TheContent")).toString() ==
                 text + QStringLiteral("\r\n");
    return count;
}

} // namespace

TEST(SingleInstance, SecondStartRaisesTheFirstAndEndsAStaleLockIsTakenOverOtherFoldersRunBeside)
{
    XSession x;
    ASSERT_TRUE(x.isReady()) << "no private X display";
    ProgramFolder folder;
    QString window;
    QProcess* first = StartKeepora(x, folder, {}, &window);
    ASSERT_NE(first, nullptr) << "Keepora did not start";
    CopyWithXclip(x, "before the second start");
    ASSERT_EQ(
        RowsWithContent(WaitForItems(x, folder, 1), QStringLiteral("before the second start")), 1);

    x.run(QStringLiteral("xdotool"),
          {QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
    ASSERT_TRUE(
        WaitUntil([&] { return WindowState(x, window).contains("_NET_WM_STATE_HIDDEN"); }, 5000));

    // The second start: the same program folder, so the same working folder.
    QElapsedTimer took;
    took.start();
    QProcess* second = x.start(folder.program(), {}, folder.path());
    ASSERT_TRUE(second->waitForFinished(20000)) << "the second start kept running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
    std::fprintf(stderr, "second start ended after %lld ms\n",
                 static_cast<long long>(took.elapsed()));
    EXPECT_TRUE(
        WaitUntil([&] { return !WindowState(x, window).contains("_NET_WM_STATE_HIDDEN"); }, 5000))
        << "the first window stayed minimized";
    EXPECT_TRUE(WaitUntil([&] { return ActiveWindow(x) == window; }, 5000))
        << "active " << ActiveWindow(x).toStdString() << ", first " << window.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);

    // Only the first captures: a new copy is one row used once.
    CopyWithXclip(x, "after the second start");
    QJsonArray rows = WaitForItems(x, folder, 2);
    EXPECT_EQ(RowsWithContent(rows, QStringLiteral("after the second start")), 1);
    EXPECT_EQ(rows.size(), 2);
    for (const QJsonValue& row : rows)
        EXPECT_EQ(row.toObject().value(QStringLiteral("TimesUsed")).toInt(), 1);

    // A program that crashed leaves its lock behind; the next start takes it.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    first->waitForFinished(5000);
    ASSERT_TRUE(QFileInfo::exists(folder.settingsFolder() + QStringLiteral("/Keepora.lock")));
    QProcess* third = StartKeepora(x, folder, {});
    ASSERT_NE(third, nullptr) << "a stale lock kept Keepora from starting";
    EXPECT_EQ(Items(x, folder).size(), 2);

    // Another working folder runs beside it, and each keeps its own copies.
    ProgramFolder other;
    QProcess* beside = StartKeepora(x, other, {});
    ASSERT_NE(beside, nullptr) << "a program on another folder did not start";
    // The window found may be the first program's: wait for this one's own.
    // xdotool matches any one of its conditions unless told "--all".
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !x.run(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--all"),
                           QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                           QString::number(beside->processId()), QStringLiteral("--name"),
                           QStringLiteral("^Keepora 2.4.0$")},
                          3000)
                        .out.trimmed()
                        .isEmpty();
        },
        60000))
        << "the program on another folder showed no window";
    // Copied as soon as its window shows: both programs keep it.
    EXPECT_EQ(third->state(), QProcess::Running);
    EXPECT_EQ(beside->state(), QProcess::Running);
    CopyWithXclip(x, "seen by both");
    // A program that has just started may take a while on a busy machine.
    EXPECT_EQ(RowsWithContent(WaitForItems(x, folder, 3, 30000), QStringLiteral("seen by both")),
              1);
    EXPECT_EQ(RowsWithContent(WaitForItems(x, other, 1, 30000), QStringLiteral("seen by both")), 1)
        << beside->readAllStandardError().right(3000).constData();
}
