// The clipboard reader against owners that break the transfer protocol, that
// never answer, or that change a thousand times a second: each change is
// read in bounded time and memory, away from this thread, which is never
// held up; nothing of a transfer that could not be finished is kept, and why
// is told; a burst comes out as the changes that settled.
#include "platform/x11/x11_clipboard.h"
#include "tests/x11/harness/x_session.h"
#include "tests/x11/platform/pump_events.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <climits>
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
// The longest this thread may be kept from its events by the clipboard.
constexpr qint64 kMaxStallMs = 100;

QProcess* StartHostileOwner(const QStringList& args)
{
    QProcess* owner = g_session->start(QStringLiteral(KEEPORA_HOSTILE_OWNER), args);
    EXPECT_TRUE(owner->waitForReadyRead(5000)) << "the hostile owner did not take the clipboard";
    return owner;
}

void End(QProcess* p)
{
    if (p->state() != QProcess::NotRunning) {
        p->kill();
        p->waitForFinished(3000);
    }
}

bool OwnedBy(const X11Clipboard& clipboard, const QProcess* p)
{
    return p->processId() != 0 && clipboard.content()->ownerProcessId() == p->processId();
}

// Once the owners a case started have ended: their exit announced as an
// empty change, so that it cannot reach the next case's clipboard.
bool OwnersEndAnnounced(const X11Clipboard& clipboard)
{
    return PumpUntil([&] { return clipboard.content()->ownerProcessId() == 0; }, 3000);
}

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
        QString text;        // what the read gives
        int maxMs;           // from taking the clipboard to the announced change
        bool offered = true; // whether the change offers text at all
    };
    const Case cases[] = {
        // Two chunks of 64 KiB, then silence: once kept as a 131 074-character item.
        {"stops after two chunks",
         {"stop", "UTF8_STRING", "2"},
         kLimit,
         Problem::Incomplete,
         {},
         7000},
        {"stops before the first chunk",
         {"stop", "UTF8_STRING", "0"},
         kLimit,
         Problem::Incomplete,
         {},
         7000},
        // One byte every second never met the per-chunk time-out.
        {"trickles without end",
         {"trickle", "UTF8_STRING", "1000"},
         kLimit,
         Problem::Incomplete,
         {},
         7000},
        // Not even the list of its types: once 5.6 s of a frozen window per copy.
        {"never answers", {"mute", "UTF8_STRING", "0"}, kLimit, Problem::TimedOut, {}, 7000, false},
        // A hint is a lower bound of what follows: 4 GiB is over any limit.
        {"announces 4 GiB",
         {"hint", "UTF8_STRING", "4294967295", "small words"},
         kLimit,
         Problem::TooLarge,
         {},
         2000},
        // Without a limit the text arrives, and the hint reserves no 4 GiB.
        {"announces 4 GiB, no limit",
         {"hint", "UTF8_STRING", "4294967295", "small words"},
         0,
         Problem::None,
         QStringLiteral("small words"),
         2000},
        {"sends more than the limit",
         {"stop", "UTF8_STRING", "20"},
         1024 * 1024,
         Problem::TooLarge,
         {},
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11Clipboard clipboard;
        clipboard.setReadLimit(c.limit);
        const qint64 residentBefore = ResidentKB();
        QElapsedTimer timer;
        timer.start();
        QProcess* owner = StartHostileOwner(c.args);
        qint64 stall = 0;
        ASSERT_TRUE(PumpUntil([&] { return OwnedBy(clipboard, owner); }, c.maxMs + 5000, &stall));
        EXPECT_LT(timer.elapsed(), c.maxMs);
        EXPECT_LT(stall, kMaxStallMs);
        const auto content = clipboard.content();
        EXPECT_EQ(content->hasText(), c.offered);
        EXPECT_EQ(content->text(), c.text);
        EXPECT_EQ(content->readProblem(), c.problem);
        EXPECT_LT(ResidentKB() - residentBefore, 64 * 1024);
        End(owner);
        EXPECT_TRUE(OwnersEndAnnounced(clipboard));
    }
}

// While one owner keeps the reader waiting, a newer copy is read at once and
// the stalled one is never announced.
TEST(HostileOwner, NewerCopyEndsTheWaitForAStalledOwner)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("newer"));
    QFile newer(file);
    ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
    newer.write("the newer copy");
    newer.close();
    for (const char* mode : {"mute", "stop"}) {
        SCOPED_TRACE(mode);
        X11Clipboard clipboard;
        QStringList owners;
        QObject::connect(&clipboard, &IClipboard::changed,
                         [&] { owners << QString::number(clipboard.content()->ownerProcessId()); });
        QProcess* owner = StartHostileOwner(
            {QString::fromLatin1(mode), QStringLiteral("UTF8_STRING"), QStringLiteral("0")});
        qint64 stall = 0;
        // Once the owner was asked for what it will never send, the reader
        // waits for it.
        const int asks = QByteArray(mode) == "mute" ? 1 : 2; // TARGETS, then the text
        QByteArray said;
        ASSERT_TRUE(PumpUntil(
            [&] {
                said += owner->readAllStandardOutput();
                return said.count("asked") >= asks;
            },
            3000, &stall));
        QElapsedTimer timer;
        timer.start();
        QProcess* xclip = g_session->start(
            QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                      QStringLiteral("-quiet"), QStringLiteral("-i"), file});
        ASSERT_TRUE(PumpUntil([&] { return OwnedBy(clipboard, xclip); }, 3000, &stall));
        std::printf("[ measured ] %s owner, then xclip: its copy announced after %lld ms\n", mode,
                    static_cast<long long>(timer.elapsed()));
        EXPECT_LT(timer.elapsed(), 1500);
        EXPECT_EQ(clipboard.content()->text(), QStringLiteral("the newer copy"));
        EXPECT_EQ(clipboard.content()->readProblem(), IClipboard::ReadProblem::None);
        EXPECT_FALSE(owners.contains(QString::number(owner->processId())));
        EXPECT_LT(stall, kMaxStallMs);
        End(owner);
        End(xclip);
        EXPECT_TRUE(OwnersEndAnnounced(clipboard));
    }
}

// A thousand owner changes a second: what is announced is whole, in order,
// and every copy that stayed put long enough is among it.
TEST(HostileOwner, OwnerStormIsAnnouncedAsTheChangesThatSettled)
{
    X11Clipboard clipboard;
    QStringList texts;
    QObject::connect(&clipboard, &IClipboard::changed, [&] {
        if (clipboard.content()->hasText()) texts << clipboard.content()->text();
    });
    constexpr int kRounds = 3;
    QProcess* storm = g_session->start(QStringLiteral(KEEPORA_OWNER_STORM),
                                       {QStringLiteral("1000"), QStringLiteral("1000"),
                                        QStringLiteral("300"), QString::number(kRounds)});
    qint64 stall = 0;
    ASSERT_TRUE(PumpUntil([&] { return storm->state() == QProcess::NotRunning; }, 30000, &stall));
    const QByteArray said = storm->readAllStandardOutput();
    const qsizetype changes = said.indexOf("changes ");
    std::printf(
        "[ measured ] owner storm: %s owner changes, %lld announced, longest stall %lld ms\n",
        changes < 0 ? "?" : said.mid(changes + 8).trimmed().constData(),
        static_cast<long long>(texts.size()), static_cast<long long>(stall));
    EXPECT_LT(stall, kMaxStallMs);
    // Every text whole, each later than the one before.
    const QRegularExpression form(QStringLiteral("^(?:storm (\\d+)\\.(\\d+)|held (\\d+))$"));
    std::pair<int, int> last{0, 0};
    for (const QString& text : std::as_const(texts)) {
        const QRegularExpressionMatch m = form.match(text);
        ASSERT_TRUE(m.hasMatch()) << text.toStdString();
        const std::pair<int, int> at = m.captured(3).isEmpty()
                                           ? std::pair{m.captured(1).toInt(), m.captured(2).toInt()}
                                           : std::pair{m.captured(3).toInt(), INT_MAX};
        EXPECT_GT(at, last) << text.toStdString();
        last = at;
    }
    for (int round = 1; round <= kRounds; ++round)
        EXPECT_TRUE(texts.contains(QStringLiteral("held %1").arg(round))) << round;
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
        QProcess* owner = StartHostileOwner(
            {QStringLiteral("stop"), QStringLiteral("UTF8_STRING"), QStringLiteral("100000")});
        ASSERT_TRUE(PumpUntil([&] { return OwnedBy(clipboard, owner); }, 5000));
        EXPECT_EQ(clipboard.content()->text(), QString());
        EXPECT_EQ(clipboard.content()->readProblem(), IClipboard::ReadProblem::TooLarge);

        // xclip takes the clipboard with a copy large enough to come in
        // chunks itself; the hostile owner keeps its transfer going.
        const QByteArray words(2 * 1024 * 1024, 'b');
        const QString file = dir.filePath(QStringLiteral("clean%1").arg(round));
        QFile clean(file);
        ASSERT_TRUE(clean.open(QIODevice::WriteOnly));
        clean.write(words);
        clean.close();
        clipboard.setReadLimit(0);
        QProcess* xclip = g_session->start(
            QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                      QStringLiteral("-quiet"), QStringLiteral("-i"), file});
        ASSERT_TRUE(PumpUntil([&] { return OwnedBy(clipboard, xclip); }, 5000));
        const QString text = clipboard.content()->text();
        EXPECT_EQ(text.size(), words.size());
        EXPECT_TRUE(text == QString::fromLatin1(words))
            << "the next copy got bytes of the abandoned one";
        EXPECT_EQ(clipboard.content()->readProblem(), IClipboard::ReadProblem::None);
        End(owner);
        End(xclip);
        EXPECT_TRUE(OwnersEndAnnounced(clipboard));
    }
}
