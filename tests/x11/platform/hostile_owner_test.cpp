// The clipboard reader against owners that break the transfer protocol: each
// read ends in bounded time and memory, keeps nothing of a transfer it could
// not finish, and tells why.
#include "platform/x11/x11_clipboard.h"
#include "tests/x11/harness/x_session.h"
#include "tests/x11/platform/pump_events.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::PumpUntil;

namespace {

// The memory this process holds now, in KiB.
qint64 ResidentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

constexpr qint64 kLimit = 256LL * 1024 * 1024;

} // namespace

TEST(HostileOwner, ReadsEndInBoundedTimeAndMemoryAndKeepNothingUnfinished)
{
    using Problem = IClipboard::ReadProblem;
    struct Case
    {
        const char* name;
        QStringList args;
        qint64 limit;
        Problem problem;
        QString text;  // what the read gives
        int maxMs;     // the read's whole time, the answer included
    };
    const Case cases[] = {
        // Two chunks of 64 KiB, then silence: once kept as a 131 074-character item.
        {"stops after two chunks", {"stop", "UTF8_STRING", "2"}, kLimit, Problem::Incomplete, {}, 7000},
        {"stops before the first chunk", {"stop", "UTF8_STRING", "0"}, kLimit, Problem::Incomplete, {}, 7000},
        // One byte every second never met the per-chunk time-out.
        {"trickles without end", {"trickle", "UTF8_STRING", "1000"}, kLimit, Problem::Incomplete, {}, 7000},
        // A hint is a lower bound of what follows: 4 GiB is over any limit.
        {"announces 4 GiB", {"hint", "UTF8_STRING", "4294967295", "small words"}, kLimit, Problem::TooLarge, {}, 2000},
        // Without a limit the text arrives, and the hint reserves no 4 GiB.
        {"announces 4 GiB, no limit", {"hint", "UTF8_STRING", "4294967295", "small words"}, 0, Problem::None,
         QStringLiteral("small words"), 2000},
        {"sends more than the limit", {"stop", "UTF8_STRING", "20"}, 1024 * 1024, Problem::TooLarge, {}, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11Clipboard clipboard;
        clipboard.setReadLimit(c.limit);
        QProcess* owner =
            g_session->start(QStringLiteral(KEEPORA_HOSTILE_OWNER), c.args);
        ASSERT_TRUE(owner->waitForReadyRead(5000));
        ASSERT_TRUE(PumpUntil([&] { return clipboard.ownerProcessId() == owner->processId(); }, 5000));
        ASSERT_TRUE(clipboard.hasText());
        const qint64 residentBefore = ResidentKB();
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(clipboard.text(), c.text);
        EXPECT_LT(timer.elapsed(), c.maxMs);
        EXPECT_EQ(clipboard.readProblem(), c.problem);
        EXPECT_LT(ResidentKB() - residentBefore, 64 * 1024);
        // Asking again costs nothing: the owner is not waited for twice.
        timer.restart();
        EXPECT_EQ(clipboard.text(), c.text);
        EXPECT_LT(timer.elapsed(), 500);
        owner->kill();
        owner->waitForFinished(3000);
        PumpUntil([] { return false; }, 100);
    }
}

// An owner whose transfer was given up on goes on answering into the
// reader's property; what it sends never lands in a later read.
TEST(HostileOwner, AbandonedTransferNeverMixesIntoTheNextRead)
{
    QTemporaryDir dir;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        X11Clipboard clipboard;
        clipboard.setReadLimit(64 * 1024);
        // Announces more than the limit, then sends 64 KiB of 'a' for every deletion.
        QProcess* owner = g_session->start(QStringLiteral(KEEPORA_HOSTILE_OWNER),
                                           {QStringLiteral("stop"), QStringLiteral("UTF8_STRING"),
                                            QStringLiteral("100000")});
        ASSERT_TRUE(owner->waitForReadyRead(5000));
        ASSERT_TRUE(PumpUntil([&] { return clipboard.ownerProcessId() == owner->processId(); }, 5000));
        EXPECT_EQ(clipboard.text(), QString());
        EXPECT_EQ(clipboard.readProblem(), IClipboard::ReadProblem::TooLarge);

        // xclip takes the clipboard with a copy large enough to come in
        // chunks itself; the hostile owner keeps its transfer going.
        const QByteArray words(2 * 1024 * 1024, 'b');
        const QString file = dir.filePath(QStringLiteral("clean%1").arg(round));
        QFile clean(file);
        ASSERT_TRUE(clean.open(QIODevice::WriteOnly));
        clean.write(words);
        clean.close();
        clipboard.setReadLimit(0);
        QProcess* xclip = g_session->start(QStringLiteral("xclip"),
                                           {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                            QStringLiteral("-quiet"), QStringLiteral("-i"), file});
        ASSERT_TRUE(PumpUntil([&] { return clipboard.ownerProcessId() == xclip->processId(); }, 5000));
        const QString text = clipboard.text();
        EXPECT_EQ(text.size(), words.size());
        EXPECT_TRUE(text == QString::fromLatin1(words)) << "the next copy got bytes of the abandoned one";
        EXPECT_EQ(clipboard.readProblem(), IClipboard::ReadProblem::None);
        for (QProcess* p : {owner, xclip}) {
            p->kill();
            p->waitForFinished(3000);
        }
        PumpUntil([] { return false; }, 100);
    }
}
