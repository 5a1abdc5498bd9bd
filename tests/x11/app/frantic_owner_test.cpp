// Clipboard owners that never answer, that stop halfway, or that change a
// thousand times a second, driven for real against the running program
// while a screen reader asks its window where it is, every 20 ms, and times
// each answer: the window must keep answering within 100 ms (99 answers of
// 100; the window's own work of keeping an item on a busy machine may hold
// up a single one a little longer), and every copy that stays put long
// enough must still be kept.
//
// With KEEPORA_BASELINE_PROGRAM naming another build of the program, each
// case runs on that one first, in the same desktop, and its figures are
// printed beside ours (nothing is expected of it).
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using namespace keepora::test;

namespace {

constexpr int kProbeIntervalMs = 20;
constexpr double kAnswerWithinMs = 100;
// A stall of the window's own (keeping an item, painting it) on a machine
// that runs much else can keep a single answer past kAnswerWithinMs; a read
// that waits for an owner costs seconds.
constexpr double kNoAnswerLaterThanMs = 500;

// The answer times one probe measured.
struct AnswerTimes
{
    std::vector<double> ms;

    double percentile(double p) const
    {
        if (ms.empty()) return NAN;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const size_t at =
            std::min(sorted.size() - 1, size_t(std::ceil(p / 100 * sorted.size())) - 1);
        return sorted[at];
    }
    double longest() const { return ms.empty() ? NAN : *std::max_element(ms.begin(), ms.end()); }
    std::string summary() const
    {
        return QStringLiteral(
                   "%1 answers: median %2 ms, 90% %3 ms, 99% %4 ms, longest %5 ms, over 100 ms: %6")
            .arg(ms.size())
            .arg(percentile(50), 0, 'f', 1)
            .arg(percentile(90), 0, 'f', 1)
            .arg(percentile(99), 0, 'f', 1)
            .arg(longest(), 0, 'f', 1)
            .arg(std::count_if(ms.begin(), ms.end(), [](double t) { return t > kAnswerWithinMs; }))
            .toStdString();
    }
};

// Asks the program's window for its place over AT-SPI, again and again,
// from its start until stop(); with `watchedText`, also watches its labels
// for that text, between two questions.
class WindowProbe
{
public:
    WindowProbe(XSession& x, qint64 pid, const QString& watchedText = QString())
    {
        QStringList args{QStringLiteral(KEEPORA_SOURCE_DIR "/tests/x11/harness/atspi_probe.py"),
                         QString::number(pid), QString::number(kProbeIntervalMs)};
        if (!watchedText.isEmpty()) args << watchedText;
        process_ = x.start(QStringLiteral("/usr/bin/python3"), args);
        waitToSay("ready\n", 30000);
    }
    bool ready() const { return said_.contains("ready\n"); }
    // Whether a label showed the watched text within `timeoutMs`.
    bool seen(int timeoutMs) { return waitToSay("seen\n", timeoutMs); }

    // A program that stalled answers its backlog first: waited for as long
    // as `timeoutMs`.
    AnswerTimes stop(int timeoutMs)
    {
        process_->closeWriteChannel();
        process_->waitForFinished(timeoutMs);
        said_ += process_->readAllStandardOutput();
        AnswerTimes times;
        const QList<QByteArray> lines = said_.trimmed().split('\n');
        for (const QJsonValue& t : QJsonDocument::fromJson(lines.last()).array())
            times.ms.push_back(t.toDouble());
        return times;
    }

private:
    bool waitToSay(const QByteArray& what, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!said_.contains(what) && timer.elapsed() < timeoutMs &&
               process_->waitForReadyRead(int(qMax<qint64>(1, timeoutMs - timer.elapsed()))))
            said_ += process_->readAllStandardOutput();
        return said_.contains(what);
    }

    QProcess* process_ = nullptr;
    QByteArray said_;
};

// The contents of the kept items, in the order they were kept.
QStringList Contents(const XSession& x, const ProgramFolder& folder)
{
    QStringList contents;
    for (const QJsonValue& item : Items(x, folder))
        contents << item.toObject().value(QStringLiteral("TheContent")).toString();
    return contents;
}

bool WaitForContent(const XSession& x, const ProgramFolder& folder, const QString& content,
                    int timeoutMs)
{
    return WaitUntil([&] { return Contents(x, folder).contains(content); }, timeoutMs);
}

QString Harness(const char* name)
{
    return QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/") + QLatin1String(name);
}

QString Baseline()
{
    return QString::fromLocal8Bit(qgetenv("KEEPORA_BASELINE_PROGRAM"));
}

// The first item of a fresh history builds the preview pane, which holds up
// the window for a while of its own (half a second on a busy machine): that
// is done before the owners are measured.
bool KeepFirstItem(XSession& x, const ProgramFolder& folder)
{
    QProcess* xclip = CopyWithXclip(x, "the first item");
    const bool kept = WaitForItems(x, folder, 1, 30000).size() == 1;
    xclip->kill();
    xclip->waitForFinished(3000);
    return kept;
}

// What the window owes its user: 99 of 100 answers in time, none late.
void ExpectAnswering(const AnswerTimes& answers)
{
    EXPECT_LE(answers.percentile(99), kAnswerWithinMs) << answers.summary();
    EXPECT_LT(answers.longest(), kNoAnswerLaterThanMs) << answers.summary();
}

class FranticOwner : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x.isReady()) << "no private X display";
        ASSERT_TRUE(StartAccessibility(x)) << "no accessibility bus";
    }
    XSession x;
};

struct StormOutcome
{
    AnswerTimes answers;
    QStringList contents;
    QByteArray stormSaid;
    qint64 nextCopyMs = -1; // an ordinary copy after the storm, until kept
};

constexpr int kStormRounds = 6;

// Six rounds of 1.5 s of a thousand owner changes a second, each followed
// by a copy that stays put for 0.4 s; then one ordinary copy.
StormOutcome RunStorm(XSession& x, const QString& program)
{
    StormOutcome outcome;
    ProgramFolder folder(QStringLiteral("keepora"), program);
    QProcess* keepora = StartKeepora(x, folder, {});
    EXPECT_NE(keepora, nullptr) << "Keepora did not start";
    if (!keepora) return outcome;
    EXPECT_TRUE(KeepFirstItem(x, folder));
    WindowProbe probe(x, keepora->processId());
    EXPECT_TRUE(probe.ready()) << "the window is not on the accessibility bus";
    if (!probe.ready()) return outcome;
    QProcess* storm = x.start(Harness("keepora-owner-storm"),
                              {QStringLiteral("1000"), QStringLiteral("1500"),
                               QStringLiteral("400"), QString::number(kStormRounds)});
    EXPECT_TRUE(storm->waitForFinished(60000));
    outcome.stormSaid = storm->readAllStandardOutput();
    outcome.answers = probe.stop(300000);

    const QString last = QStringLiteral("held %1\r\n").arg(kStormRounds);
    EXPECT_TRUE(WaitForContent(x, folder, last, 120000)) << "the last held copy was not kept";
    QElapsedTimer timer;
    timer.start();
    QProcess* xclip = CopyWithXclip(x, "after the storm");
    if (WaitForContent(x, folder, QStringLiteral("after the storm\r\n"), 120000))
        outcome.nextCopyMs = timer.elapsed();
    outcome.contents = Contents(x, folder);
    xclip->kill();
    keepora->terminate();
    EXPECT_TRUE(keepora->waitForFinished(20000));
    return outcome;
}

void Report(const char* which, const StormOutcome& o)
{
    const qsizetype changes = o.stormSaid.indexOf("changes ");
    std::printf("[ measured ] %s: %s owner changes, %lld items kept; window %s; the next copy kept "
                "after %lld ms\n",
                which, changes < 0 ? "?" : o.stormSaid.mid(changes + 8).trimmed().constData(),
                static_cast<long long>(o.contents.size()), o.answers.summary().c_str(),
                static_cast<long long>(o.nextCopyMs));
}

} // namespace

TEST_F(FranticOwner, StormOfOwnerChangesLeavesTheWindowAnswering)
{
    if (!Baseline().isEmpty()) Report("baseline program, owner storm", RunStorm(x, Baseline()));
    const StormOutcome o = RunStorm(x, QString());
    Report("this program, owner storm", o);

    // The probe asked throughout the storm (9.6 s), and each answer came in time.
    EXPECT_GT(o.answers.ms.size(), 9600u / kProbeIntervalMs / 2);
    ExpectAnswering(o.answers);
    // No backlog afterwards.
    EXPECT_GE(o.nextCopyMs, 0);
    EXPECT_LT(o.nextCopyMs, 2000);

    // Every copy that stayed put is kept; what else was kept is whole, and
    // in the order it was copied.
    for (int round = 1; round <= kStormRounds; ++round)
        EXPECT_TRUE(o.contents.contains(QStringLiteral("held %1\r\n").arg(round))) << round;
    const QRegularExpression form(QStringLiteral("^(?:storm (\\d+)\\.(\\d+)|held (\\d+))\r\n$"));
    std::pair<int, int> previous{0, 0};
    for (const QString& content : o.contents) {
        if (content == QStringLiteral("after the storm\r\n") ||
            content == QStringLiteral("the first item\r\n"))
            continue;
        const QRegularExpressionMatch m = form.match(content);
        ASSERT_TRUE(m.hasMatch()) << content.toStdString();
        const std::pair<int, int> at = m.captured(3).isEmpty()
                                           ? std::pair{m.captured(1).toInt(), m.captured(2).toInt()}
                                           : std::pair{m.captured(3).toInt(), INT_MAX};
        EXPECT_GT(at, previous) << content.toStdString();
        previous = at;
    }
}

// An owner that never answers, not even for its types, and one whose
// incremental transfer stops: each costs the reader its time-out, and the
// window keeps answering meanwhile; the user is told, and the next copy is
// kept as usual.
TEST_F(FranticOwner, SilentOwnersLeaveTheWindowAnswering)
{
    struct Case
    {
        const char* name;
        QStringList args;
        QString told;
    };
    const Case cases[] = {
        {"an owner that never answers",
         {"mute", "UTF8_STRING", "0"},
         QStringLiteral("did not answer in time")},
        {"an INCR transfer that stops",
         {"stop", "UTF8_STRING", "2"},
         QStringLiteral("could not be read whole")},
    };
    QStringList programs;
    if (!Baseline().isEmpty()) programs << Baseline();
    programs << QString();
    for (const QString& program : std::as_const(programs)) {
        const bool ours = program.isEmpty();
        ProgramFolder folder(QStringLiteral("keepora"), program);
        QProcess* keepora = StartKeepora(x, folder, {});
        ASSERT_NE(keepora, nullptr) << "Keepora did not start";
        ASSERT_TRUE(KeepFirstItem(x, folder));
        int kept = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The status line says why once the reader has given up.
            WindowProbe probe(x, keepora->processId(), c.told);
            ASSERT_TRUE(probe.ready()) << "the window is not on the accessibility bus";
            QProcess* owner = x.start(Harness("keepora-hostile-owner"), c.args);
            ASSERT_TRUE(owner->waitForReadyRead(5000))
                << "the hostile owner did not take the clipboard";
            QElapsedTimer timer;
            timer.start();
            // (The baseline program may never tell.)
            const bool told = probe.seen(ours ? 60000 : 15000);
            const qint64 toldMs = timer.elapsed();
            const AnswerTimes answers = probe.stop(300000);
            std::printf("[ measured ] %s, %s: told after %lld ms; window %s\n",
                        ours ? "this program" : "baseline program", c.name,
                        static_cast<long long>(toldMs), answers.summary().c_str());
            owner->kill();
            CopyWithXclip(x, QByteArray("after ") + c.name);
            ++kept;
            const bool keptNext = WaitForItems(x, folder, kept, 30000).size() == kept;
            if (!ours) continue;
            EXPECT_TRUE(told) << "the status line does not say why nothing was kept";
            // The probe asked for all the time the reader waited (5 s at least).
            EXPECT_GT(answers.ms.size(), 5000u / kProbeIntervalMs / 2);
            ExpectAnswering(answers);
            EXPECT_TRUE(keptNext) << "the copy after it was not kept";
        }
        if (ours) {
            // The session ends while the reader waits for an owner that
            // will never answer: the program does not wait with it.
            QProcess* mute = x.start(
                Harness("keepora-hostile-owner"),
                {QStringLiteral("mute"), QStringLiteral("UTF8_STRING"), QStringLiteral("0")});
            QByteArray said;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    mute->waitForReadyRead(20);
                    said += mute->readAllStandardOutput();
                    return said.contains("asked");
                },
                10000));
            QElapsedTimer timer;
            timer.start();
            keepora->terminate();
            EXPECT_TRUE(keepora->waitForFinished(20000));
            EXPECT_LT(timer.elapsed(), 3000) << "the end waited for the owner";
            EXPECT_EQ(keepora->exitCode(), 0);
        } else {
            keepora->terminate();
            EXPECT_TRUE(keepora->waitForFinished(20000));
        }
    }
}
