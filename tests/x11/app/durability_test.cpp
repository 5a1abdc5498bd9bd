// The program killed at random moments while it captures: every item that
// was on disk before the kill is there after it, and the folder always opens.
#include "tests/x11/app/keepora_run.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

QStringList Contents(const QJsonArray& rows)
{
    QStringList contents;
    for (const QJsonValue& row : rows)
        // A text item ends each line with CR LF.
        contents << row.toObject().value(QStringLiteral("TheContent")).toString().chopped(2);
    return contents;
}

} // namespace

TEST(Durability, KillsAtRandomMomentsDuringCapturesLoseNoFinishedItem)
{
    XSession x;
    ASSERT_TRUE(x.isReady()) << "no private X display";
    ProgramFolder folder;
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);

    constexpr int kCaptures = 300;
    QSet<QString> durable; // seen on disk by another process
    int copies = 0;
    int kills = 0;
    int inFlightKept = 0;
    QString inFlight;
    while (true) {
        // The folder opens for a reader as it is after the kill, and for the program.
        const QJsonObject inspected = Inspect(x, folder.dataFolder());
        const QString state = inspected.value(QStringLiteral("containerState")).toString();
        ASSERT_TRUE(state == QLatin1String("ok") ||
                    (state == QLatin1String("missing") && durable.isEmpty()))
            << state.toStdString() << " after " << kills << " kills";
        const QStringList contents = Contents(inspected.value(QStringLiteral("items")).toArray());
        for (const QString& text : durable)
            ASSERT_TRUE(contents.contains(text))
                << "lost after kill " << kills << ": " << text.toStdString();
        ASSERT_EQ(QSet<QString>(contents.begin(), contents.end()).size(), contents.size())
            << "an item came back twice";
        if (!inFlight.isEmpty() && contents.contains(inFlight)) {
            ++inFlightKept;
            durable.insert(inFlight);
        }
        inFlight.clear();
        if (copies >= kCaptures) break;

        QProcess* program = StartKeepora(x, folder, {});
        ASSERT_NE(program, nullptr) << "Keepora did not start after " << kills << " kills";
        const int round = 3 + random.bounded(25);
        for (int i = 0; i < round && copies < kCaptures; ++i) {
            const QString text =
                QStringLiteral("capture %1: %2")
                    .arg(copies)
                    .arg(QString::number(random.generate64(), 36).repeated(1 + random.bounded(40)));
            ++copies;
            CopyWithXclip(x, text.toUtf8());
            if (i + 1 == round || copies == kCaptures) {
                // Before, while or after the capture reaches the disk.
                QThread::usleep(random.bounded(80000));
                ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
                program->waitForFinished(5000);
                ++kills;
                inFlight = text;
                break;
            }
            ASSERT_TRUE(WaitUntil([&] { return Contents(Items(x, folder)).contains(text); }, 10000))
                << "capture " << copies << " never reached the disk";
            durable.insert(text);
        }
    }
    RecordProperty("kills", kills);
    RecordProperty("killedCapturesKept", inFlightKept);
    std::fprintf(stderr, "%d captures, %d kills, %d captures in flight at the kill were kept\n",
                 copies, kills, inFlightKept);
    EXPECT_GE(durable.size(), kCaptures - kills);
}
