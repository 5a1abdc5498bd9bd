// Sound with and without a real audio server (PulseAudio on a null sink).
#include "platform/qt/qt_sound_player.h"
#include "tests/x11/harness/sound_files.h"
#include "tests/x11/harness/x_session.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtMath>
#include <algorithm>
#include <gtest/gtest.h>

// Servers, players and query tools are all started through this one session, so a server left
// running by one test would be seen by the next.
extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::RunResult;
using keepora::test::WaitUntil;
using keepora::test::WriteTone;

namespace {

constexpr int kToneMs = 300;

// Creating the player comes before the clock starts and destroying it comes after the time is
// read, so only playAndWait() is measured.
qint64 TimedPlay(const QString& path, int timeoutMs)
{
    QtSoundPlayer player;
    QElapsedTimer timer;
    timer.start();
    player.playAndWait(path, timeoutMs);
    return timer.elapsed();
}

// Asking for the server's details needs a live connection, so exit code 0 means that a server is
// up and accepts clients.
bool AudioServerAnswers()
{
    return g_session->run(QStringLiteral("pactl"), {QStringLiteral("info")}, 3000).exitCode == 0;
}

} // namespace

TEST(QtSoundPlayer, PlaysToTheEndOnARealAudioServer)
{
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteTone(tone, kToneMs));
    // The -n option skips the default start-up script, so just the two named modules load: a sink
    // that discards sound and the local socket clients connect to. Without the idle setting the
    // server could quit between clients, and staying in the foreground keeps it the process that
    // terminate() reaches below.
    QProcess* server = g_session->start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--load=module-null-sink sink_name=null"),
         QStringLiteral("--load=module-native-protocol-unix"),
         QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--daemonize=no")});
    ASSERT_TRUE(WaitUntil(AudioServerAnswers, 10000)) << "pulseaudio did not come up";

    const qint64 elapsed = TimedPlay(tone, 10000);
    // The server's own player, for how long draining this sink takes anyway.
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(g_session->run(QStringLiteral("paplay"), {tone}).exitCode, 0);
    // With a reference of 400 ms the limit below is 2300 ms; from 3750 ms on, the cap of 9000 ms
    // takes over, still under the 10000 ms time-out.
    const qint64 reference = timer.elapsed();
    std::printf("[ measured ] %d ms tone: played in %lld ms, paplay %lld ms\n", kToneMs,
                static_cast<long long>(elapsed), static_cast<long long>(reference));
    EXPECT_GE(elapsed, kToneMs - 50) << "returned before the sound could have played";
    // Both players were timed on a machine that may be busy: allow the one
    // under test twice the reference, but never near the time-out.
    EXPECT_LT(elapsed, std::min<qint64>(2 * reference + 1500, 9000))
        << "waited for the time-out instead of the end";

    // The next test requires that no server answers, so this one has to be gone first.
    server->terminate();
    server->waitForFinished(5000);
}

TEST(QtSoundPlayer, ReturnsWithinTheTimeoutWithoutAudioServer)
{
    ASSERT_FALSE(AudioServerAnswers());
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    // At 3000 ms the tone outlasts the 1500 ms time-out, so playing it in full would break the
    // limit of 2000 ms.
    ASSERT_TRUE(WriteTone(tone, 3000));
    struct Case
    {
        const char* name;
        QString path;
        int timeoutMs;
    };
    for (const Case& c :
         {Case{"a tone longer than the time-out", tone, 1500},
          Case{"a file that does not exist", dir.filePath(QStringLiteral("nope.wav")), 1500},
          Case{"no time at all", tone, 0}}) {
        const qint64 elapsed = TimedPlay(c.path, c.timeoutMs);
        std::printf("[ measured ] without audio server, %s: %lld ms\n", c.name,
                    static_cast<long long>(elapsed));
        // The 500 ms of slack is added to each case's own time-out, so the case with no time at
        // all must return in under 500 ms.
        EXPECT_LT(elapsed, c.timeoutMs + 500) << c.name;
    }
}
