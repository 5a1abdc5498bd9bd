// The real program on a data folder that was tampered with or damaged, and
// with an item of a shape that is costly to show: a link where the journal
// belongs is never written through, garbage inside the journal costs only
// itself, and a text of megabytes on one line leaves the window answering.
#include "repository/container_file.h"
#include "repository/container_journal.h"
#include "repository/item_table.h"
#include "settings/settings_file.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

using namespace keepora;
using namespace keepora::test;

namespace {

const QString kMainWindow = QStringLiteral("^Keepora 2.4.0$");

// A history made as the program makes it: a container, then one journal
// record for each of `journalled` later copies.
void WriteHistory(const ProgramFolder& folder, const QStringList& inContainer,
                  const QStringList& journalled)
{
    QDir().mkpath(folder.settingsFolder());
    // The help page taken as added, so that each copy makes exactly its row.
    ASSERT_TRUE(
        WriteScrambledText({QStringLiteral("[General]"), QStringLiteral("FAQAdded=1")},
                           folder.settingsFolder() + QStringLiteral("/OrvantoSettings.stm")));
    ItemTable table;
    auto add = [&](const QString& text) {
        ItemRow row;
        row.Caption = text;
        row.TheContent = text;
        row.ApplicationName = QStringLiteral("xclip");
        row.LastUsed = QDateTime::currentDateTimeUtc().addSecs(table.recordCount() - 1000);
        table.append(row);
    };
    for (const QString& text : inContainer)
        add(text);
    ASSERT_TRUE(SaveItemTable(table, folder.settingsFolder()));
    for (const QString& text : journalled) {
        add(text);
        ASSERT_TRUE(SaveItemTable(table, folder.settingsFolder()));
    }
}

QStringList Contents(const QJsonArray& rows)
{
    QStringList contents;
    for (const QJsonValue& row : rows)
        contents << row.toObject().value(QStringLiteral("TheContent")).toString().trimmed();
    return contents;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text the preview shows, as a screen reader reads it.
QString PreviewText(const XSession& x, qint64 pid)
{
    for (const QJsonValue& value : AccessibleView(x, pid)) {
        const QJsonObject object = value.toObject();
        if (object.value(QStringLiteral("name")).toString() == QStringLiteral("Item content") &&
            object.value(QStringLiteral("showing")).toBool())
            return object.value(QStringLiteral("text")).toString();
    }
    return {};
}

class DataFolderSafety : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }

    // Starts the program, which first tells the user `expected`: the message
    // is answered, and the main window awaited.
    QProcess* startPastMessage(const ProgramFolder& folder, const QByteArray& expected,
                               QByteArray& said)
    {
        QProcess* program = x.start(folder.program(), {}, folder.path());
        const QString box = x.waitForWindow(QStringLiteral("^Keepora$"), 60000);
        WaitUntil(
            [&] {
                program->waitForReadyRead(50);
                said += program->readAllStandardError();
                return said.contains(expected);
            },
            5000);
        if (!said.contains(expected))
            ADD_FAILURE() << "not told \"" << expected.constData() << "\": " << said.constData();
        if (box.isEmpty()) {
            ADD_FAILURE() << "no message at the start: " << said.constData();
            return nullptr;
        }
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box,
               QStringLiteral("key"), QStringLiteral("Return")});
        if (x.waitForWindow(kMainWindow, 60000).isEmpty()) {
            ADD_FAILURE() << "no main window after the message";
            return nullptr;
        }
        return program;
    }

    XSession x;
};

} // namespace

TEST_F(DataFolderSafety, ALinkWhereTheJournalBelongsIsSetAsideAndItsTargetUntouched)
{
    ProgramFolder folder;
    WriteHistory(folder, {QStringLiteral("kept in the container")}, {});
    // Someone put a link where the journal belongs, to a file of the user's.
    QTemporaryDir elsewhere;
    const QString precious = elsewhere.filePath(QStringLiteral("precious.txt"));
    const QByteArray preciousBytes = "a file that is not Keepora's to write\n";
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(preciousBytes);
    }
    const QString journal = JournalPath(folder.settingsFolder());
    ASSERT_TRUE(QFile::remove(journal));
    ASSERT_TRUE(QFile::link(precious, journal));

    QByteArray said;
    QProcess* program = startPastMessage(folder, "was set aside as", said);
    ASSERT_NE(program, nullptr);
    CopyWithXclip(x, "copied after the start");
    EXPECT_EQ(Contents(WaitForItems(x, folder, 2)),
              (QStringList{QStringLiteral("kept in the container"),
                           QStringLiteral("copied after the start")}));

    EXPECT_EQ(ReadAll(precious), preciousBytes);
    EXPECT_FALSE(QFileInfo(journal).isSymLink());
    const QStringList aside =
        QDir(folder.settingsFolder())
            .entryList({QStringLiteral("ClipboardContainer.stm.journal.not-a-file-*")},
                       QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    ASSERT_EQ(aside.size(), 1) << said.constData();
    EXPECT_EQ(QFileInfo(folder.settingsFolder() + QLatin1Char('/') + aside.front()).symLinkTarget(),
              precious);
    program->terminate();
    EXPECT_TRUE(program->waitForFinished(20000));
    EXPECT_EQ(ReadAll(precious), preciousBytes);
}

TEST_F(DataFolderSafety, GarbageInTheMiddleOfTheJournalCostsNoRecordAfterIt)
{
    ProgramFolder folder;
    QStringList journalled;
    for (int i = 1; i <= 20; ++i)
        journalled << QStringLiteral("journalled copy %1").arg(i);
    WriteHistory(folder, {QStringLiteral("kept in the container")}, journalled);
    const QString journal = JournalPath(folder.settingsFolder());
    QByteArray bytes = ReadAll(journal);
    // The records' starts: Begin, then the twenty copies.
    std::vector<qsizetype> starts;
    for (qsizetype at = 0; at + 12 <= bytes.size();
         at += 12 + qFromLittleEndian<quint32>(bytes.constData() + at))
        starts.push_back(at);
    ASSERT_EQ(starts.size(), 21u);
    // 64 garbage bytes before the eleventh copy: ten whole records follow.
    QByteArray garbage(64, Qt::Uninitialized);
    QRandomGenerator random(2024);
    for (char& c : garbage)
        c = char(random.bounded(256));
    bytes.insert(starts[11], garbage);
    {
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray said;
    QProcess* program = startPastMessage(folder, "The damaged part was kept as", said);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Contents(Items(x, folder)),
              QStringList{QStringLiteral("kept in the container")} + journalled);
    // The damaged bytes are kept, from the garbage on.
    const QStringList aside =
        QDir(folder.settingsFolder())
            .entryList({QStringLiteral("ClipboardContainer.stm.journal.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadAll(folder.settingsFolder() + QLatin1Char('/') + aside.front()),
              bytes.mid(starts[11]));
    // The program goes on keeping copies on the mended history.
    CopyWithXclip(x, "after the mending");
    EXPECT_EQ(Contents(WaitForItems(x, folder, 22)).last(), QStringLiteral("after the mending"));
}

TEST_F(DataFolderSafety, ATextOfMegabytesOnOneLineLeavesTheWindowAnswering)
{
    ASSERT_TRUE(StartAccessibility(x));
    ProgramFolder folder;
    QString window;
    QProcess* program = StartKeepora(x, folder, {}, &window);
    ASSERT_NE(program, nullptr);
    const qint64 pid = program->processId();

    QByteArray line(20 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < line.size(); ++i)
        line[i] = char('a' + (i * 7) % 26);
    QElapsedTimer took;
    took.start();
    CopyWithXclip(x, line);
    const QJsonArray rows = WaitForItems(x, folder, 1, 120000);
    ASSERT_EQ(rows.size(), 1);
    const qint64 keptAfter = took.elapsed();
    EXPECT_EQ(rows.first().toObject().value(QStringLiteral("TheContent")).toString().size(),
              line.size() + 2);

    // The preview shows the start of the line and says the rest is not shown.
    const QString note = QStringLiteral("more characters of this line are not shown");
    QString shown;
    const bool noted = WaitUntil(
        [&] {
            shown = PreviewText(x, pid);
            return shown.contains(note);
        },
        30000);
    EXPECT_TRUE(noted) << shown.left(200).toStdString();
    EXPECT_TRUE(shown.startsWith(QString::fromLatin1(line.left(1000))));

    // Afterwards: another copy is shown, then the long line again, picked
    // with the mouse, while a screen reader keeps asking the window. A
    // freeze of the program's own comes back every time; a pause of a busy
    // machine does not: the best of three showings counts.
    const QByteArray other = "a short copy after the long line";
    CopyWithXclip(x, other);
    ASSERT_EQ(WaitForItems(x, folder, 2, 30000).size(), 2);
    ASSERT_TRUE(WaitUntil(
        [&] { return PreviewText(x, pid).trimmed() == QString::fromLatin1(other); }, 30000));
    // Each card is named by its caption (the long line's: its first 255 characters).
    const QList<int> longCard = AccessibleExtents(x, pid, QString::fromLatin1(line.left(255)));
    const QList<int> otherCard = AccessibleExtents(x, pid, QString::fromLatin1(other));
    ASSERT_EQ(longCard.size(), 4) << "the long line's card is not on the screen";
    ASSERT_EQ(otherCard.size(), 4) << "the other copy's card is not on the screen";
    auto click = [&](const QList<int>& card) {
        x.run(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(card[0] + card[2] / 2),
               QString::number(card[1] + card[3] / 2), QStringLiteral("click"),
               QStringLiteral("1")});
    };
    double bestMs = -1;
    for (int showing = 1; showing <= 3 && (bestMs < 0 || bestMs >= 100); ++showing) {
        if (showing > 1) {
            click(otherCard);
            ASSERT_TRUE(WaitUntil(
                [&] { return PreviewText(x, pid).trimmed() == QString::fromLatin1(other); },
                30000));
        }
        AccessibleLatencyProbe probe(x, pid, 3.0);
        ASSERT_TRUE(probe.waitUntilAsking(20000));
        const double clickedAt = std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
        click(longCard);
        const QList<AccessibleLatencyProbe::Answer> answers = probe.answers(30000);
        ASSERT_TRUE(PreviewText(x, pid).contains(note)) << "the long line was not shown again";
        // The answers that came after the click.
        QList<double> after;
        for (const AccessibleLatencyProbe::Answer& answer : answers)
            if (answer.askedAtMs + answer.tookMs >= clickedAt) after << answer.tookMs;
        ASSERT_GT(after.size(), 10) << "the window did not answer";
        std::sort(after.begin(), after.end());
        const double maxMs = after.last();
        std::fprintf(
            stderr,
            "20 MB on one line (kept after %lld ms), shown again (%d): %lld questions answered "
            "after the click, median %.1f ms, slowest %.1f ms\n",
            static_cast<long long>(keptAfter), showing, static_cast<long long>(after.size()),
            after.at(after.size() / 2), maxMs);
        bestMs = bestMs < 0 ? maxMs : std::min(bestMs, maxMs);
    }
    RecordProperty("slowestAnswerMs", int(bestMs));
    EXPECT_LT(bestMs, 100.0);
}
