// What any X11 client can offer is outside input: hostile files and owners
// driven for real against the running program. Each keeps nothing, leaves
// nothing behind, costs bounded time and memory, and the next ordinary copy
// is kept as usual.
#include "tests/test_files.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/zip_bomb.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace keepora::test;

namespace {

QByteArray UriList(const QString& path)
{
    return QUrl::fromLocalFile(path).toEncoded() + "\r\n";
}

// A figure of /proc/PID/status, in KiB.
qint64 StatusKB(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

qint64 FolderBytes(const QString& folder)
{
    qint64 sum = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        sum += it.fileInfo().size();
    }
    return sum;
}

class HostileInput : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(x.isReady()) << "no private X display"; }

    void startKeepora(const QStringList& settings = {})
    {
        program = StartKeepora(x, folder, settings);
        ASSERT_NE(program, nullptr) << "Keepora did not start";
    }
    QString source(const QString& name) const { return sources.filePath(name); }
    QStringList dataEntries() const
    {
        return QDir(folder.dataFolder())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The preview of the newest item unpacks that item's archive into Temp
    // (and only that); nothing else may be there, and nothing large.
    void expectOnlyThePreviewInTemp(const QString& bombEntry) const
    {
        EXPECT_FALSE(tempEntries().contains(bombEntry)) << tempEntries().join(u' ').toStdString();
        EXPECT_LE(tempEntries().size(), 1) << tempEntries().join(u' ').toStdString();
        EXPECT_LT(FolderBytes(folder.settingsFolder() + QStringLiteral("/Temp")), 1 << 20);
    }
    QStringList tempEntries() const
    {
        return QDir(folder.settingsFolder() + QStringLiteral("/Temp"))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QProcess* hostileOwner(const QStringList& args)
    {
        QProcess* p = x.start(
            QStringLiteral(KEEPORA_BUILD_DIR "/tests/x11/harness/keepora-hostile-owner"), args);
        EXPECT_TRUE(p->waitForReadyRead(5000)) << "the hostile owner did not take the clipboard";
        return p;
    }
    // xclip as the owner of `data`, telling (on its error output) when it has
    // answered a request.
    QProcess* tellingXclip(const QByteArray& data, const QString& type)
    {
        QProcess* p = x.start(QStringLiteral("xclip"),
                              {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                               QStringLiteral("-verbose"), QStringLiteral("-t"), type});
        p->write(data);
        p->waitForBytesWritten(3000);
        p->closeWriteChannel();
        return p;
    }
    // Whether the program has asked `owner` for its content: the hostile
    // owner says "asked" for the list of types and then for the content, and
    // xclip waits for a second request once it gave its content.
    static bool Asked(QProcess* owner, QByteArray& said)
    {
        owner->waitForReadyRead(20);
        said += owner->readAllStandardOutput() + owner->readAllStandardError();
        return said.count("asked") >= 2 || said.contains("selection request number 2");
    }
    QString makePicture(const QString& name, const QString& colour)
    {
        const QString png = source(name);
        EXPECT_EQ(
            x.run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"),
                                              QStringLiteral("xc:") + colour, png})
                .exitCode,
            0);
        return png;
    }

    XSession x;
    ProgramFolder folder;
    QTemporaryDir sources;
    QProcess* program = nullptr;
};

} // namespace

TEST_F(HostileInput, HostileFilesAndOwnersKeepNothing)
{
    // No size question: the copies must meet the program's own bounds.
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("WarnLimit=0")});
    ASSERT_EQ(x.run(QStringLiteral("mkfifo"), {source(QStringLiteral("pipe"))}).exitCode, 0);
    // A file written to while it is copied: one writer appends 2 KiB
    // every half millisecond at most (4 MB/s), so a copy of its 32 MiB,
    // which takes several milliseconds, always sees it grow; it reaches its
    // bound of 128 MiB, which keeps a copy that never ends from filling the
    // disk, only after 24 seconds or more, long after the three attempts of
    // a cycle however busy the machine. (A writer process per append left
    // gaps of several milliseconds on a busy machine, long enough for a
    // whole copy to see a file at rest, which is then rightly kept.)
    const QString growing = source(QStringLiteral("growing.log"));
    QProcess* writer = nullptr;
    WriteFileBytes(growing, QByteArray(32 * 1024 * 1024, 'g'));

    struct Case
    {
        const char* name;
        std::function<QProcess*()> copy;
    };
    const Case cases[] = {
        // Reported size 0, readable without end.
        {"/proc/self/pagemap",
         [&] {
             return tellingXclip(UriList(QStringLiteral("/proc/self/pagemap")),
                                 QStringLiteral("text/uri-list"));
         }},
        {"/dev/zero",
         [&] {
             return tellingXclip(UriList(QStringLiteral("/dev/zero")),
                                 QStringLiteral("text/uri-list"));
         }},
        // Opening a pipe nobody writes to would block the program for good.
        {"a FIFO",
         [&] {
             return tellingXclip(UriList(source(QStringLiteral("pipe"))),
                                 QStringLiteral("text/uri-list"));
         }},
        {"a file that grows while it is copied",
         [&] {
             writer = x.start(QStringLiteral("python3"),
                              {QStringLiteral("-c"),
                               QStringLiteral("import sys, time\n"
                                              "with open(sys.argv[1], 'ab', buffering=0) as f:\n"
                                              "    while f.tell() < 128 << 20:\n"
                                              "        f.write(bytes(2048)); time.sleep(0.0005)\n"),
                               growing});
             // Copied once it is growing.
             EXPECT_TRUE(
                 WaitUntil([&] { return QFileInfo(growing).size() > 33 * 1024 * 1024; }, 10000));
             return tellingXclip(UriList(growing), QStringLiteral("text/uri-list"));
         }},
        // Two chunks of 64 KiB, then silence: once a 131 074-character item.
        {"an INCR owner that stops",
         [&] {
             return hostileOwner(
                 {QStringLiteral("stop"), QStringLiteral("UTF8_STRING"), QStringLiteral("2")});
         }},
        {"an INCR owner that trickles a byte a second",
         [&] {
             return hostileOwner({QStringLiteral("trickle"), QStringLiteral("UTF8_STRING"),
                                  QStringLiteral("1000")});
         }},
        {"an owner whose size hint is 4 GiB",
         [&] {
             return hostileOwner({QStringLiteral("hint"), QStringLiteral("UTF8_STRING"),
                                  QStringLiteral("4294967295"), QStringLiteral("small words")});
         }},
        {"image/png bytes that are not a PNG",
         [&] {
             return tellingXclip("GIF89a\x01\x00\x01\x00 not a png", QStringLiteral("image/png"));
         }},
        // A PNG's first bytes, but no picture: it does not decode.
        {"image/png bytes of a PNG cut in half",
         [&] {
             const QByteArray png =
                 ReadFileBytes(makePicture(QStringLiteral("cut.png"), QStringLiteral("#405060")));
             return tellingXclip(png.left(png.size() / 2), QStringLiteral("image/png"));
         }},
    };
    int kept = 0;
    for (const Case& c : cases) {
        writer = nullptr;
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        QProcess* hostile = c.copy();
        // The next ordinary copy is kept, and only it: the hostile copy has
        // been handled (bounded) before the program gets to it, once the
        // program has asked for it.
        QByteArray said;
        ASSERT_TRUE(WaitUntil([&] { return Asked(hostile, said); }, 10000))
            << "the program never asked for the copy: " << said.constData();
        const QString sentinel = QStringLiteral("after %1").arg(QString::fromUtf8(c.name));
        CopyWithXclip(x, sentinel.toUtf8());
        const QJsonArray rows = WaitForItems(x, folder, kept + 1, 30000);
        ASSERT_EQ(rows.size(), kept + 1) << "the copy after it was not kept";
        ++kept;
        EXPECT_EQ(rows.last().toObject().value(QStringLiteral("TheContent")).toString(),
                  sentinel + QStringLiteral("\r\n"));
        EXPECT_LT(timer.elapsed(), 15000);
        EXPECT_EQ(dataEntries(), QStringList{QStringLiteral("OrvantoSettings")});
        EXPECT_TRUE(tempEntries().isEmpty()) << tempEntries().join(u' ').toStdString();
        for (QProcess* p : {hostile, writer})
            if (p && p->state() != QProcess::NotRunning) p->kill();
    }
    EXPECT_EQ(program->state(), QProcess::Running);
    // The history is the user's alone: the data folder the harness made
    // readable by all was narrowed at start, and what was written since is private.
    for (const QString& path : {folder.dataFolder(), folder.settingsFolder()})
        EXPECT_EQ(int(QFileInfo(path).permissions()) & 0x7077, 0x7000) << path.toStdString();
    const QString container = folder.settingsFolder() + QStringLiteral("/ClipboardContainer.stm");
    ASSERT_TRUE(QFileInfo::exists(container));
    EXPECT_EQ(int(QFileInfo(container).permissions()) & 0x7077, 0x6000);
    // Nothing of the hostile copies was held in memory at any time.
    const qint64 peakKB = StatusKB(program->processId(), "VmHWM:");
    EXPECT_GT(peakKB, 0);
    EXPECT_LT(peakKB, 400 * 1024) << "peak resident KiB";
}

// A stored picture archive that unpacks to 2 GiB, then ten picture copies:
// every copy costs the same small time, and no disk beyond the pictures.
TEST_F(HostileInput, ZipBombAmongPicturesCostsNothing)
{
    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("ZipFolder=1")});
    CopyWithXclip(
        x, ReadFileBytes(makePicture(QStringLiteral("first.png"), QStringLiteral("#102030"))),
        QStringLiteral("image/png"));
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);
    const QString archive = folder.dataFolder() + QStringLiteral("/image1.png-File.zip");
    ASSERT_TRUE(QFileInfo::exists(archive));
    WriteFileBytes(archive, ZipBomb("image1.png", 2048u * 1024 * 1024));
    const qint64 bombBytes = QFileInfo(archive).size();

    const qint64 dataBefore = FolderBytes(folder.dataFolder());
    qint64 picturesBytes = 0;
    QList<qint64> times;
    for (int i = 0; i < 10; ++i) {
        const QString png =
            makePicture(QStringLiteral("p%1.png").arg(i),
                        QStringLiteral("#%1%1%1").arg(20 + 20 * i, 2, 16, QLatin1Char('0')));
        picturesBytes += QFileInfo(png).size();
        QElapsedTimer timer;
        timer.start();
        CopyWithXclip(x, ReadFileBytes(png), QStringLiteral("image/png"));
        ASSERT_EQ(WaitForItems(x, folder, 2 + i, 20000).size(), 2 + i);
        times << timer.elapsed();
        expectOnlyThePreviewInTemp(QStringLiteral("image1.png"));
    }
    const qint64 grown = FolderBytes(folder.dataFolder()) - dataBefore;
    QStringList shown;
    for (const qint64 t : times)
        shown << QString::number(t);
    std::printf("zip bomb (%lld bytes packed) then ten picture copies: ms per copy %s; data folder "
                "grew by %lld bytes "
                "(pictures %lld bytes)\n",
                bombBytes, qPrintable(shown.join(u' ')), grown, picturesBytes);
    for (const qint64 t : times)
        EXPECT_LT(t, 5000);
    // The stored archives and the item list, nothing unpacked.
    EXPECT_LT(grown, 4 * picturesBytes + 512 * 1024);
    EXPECT_EQ(QFileInfo(archive).size(), bombBytes);
}

// The way a bomb got in: a copied archive whose name looks like a packed
// picture, kept as a file item while packing was off. Once packing is on,
// picture copies never look into it.
TEST_F(HostileInput, CopiedArchiveNamedLikeAPackedPictureIsNeverUnpacked)
{
    startKeepora();
    const QString bomb = source(QStringLiteral("holiday.png-File.zip"));
    WriteFileBytes(bomb, ZipBomb("holiday.png", 2048u * 1024 * 1024));
    CopyWithXclip(x, UriList(bomb), QStringLiteral("text/uri-list"));
    ASSERT_EQ(WaitForItems(x, folder, 1).size(), 1);
    ASSERT_TRUE(QFileInfo::exists(folder.dataFolder() + QStringLiteral("/holiday.png-File.zip")));
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(20000));

    startKeepora({QStringLiteral("[General Settings]"), QStringLiteral("ZipFolder=1")});
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 10; ++i) {
        const QString png =
            makePicture(QStringLiteral("p%1.png").arg(i),
                        QStringLiteral("#%1%1%1").arg(20 + 20 * i, 2, 16, QLatin1Char('0')));
        CopyWithXclip(x, ReadFileBytes(png), QStringLiteral("image/png"));
        ASSERT_EQ(WaitForItems(x, folder, 2 + i, 20000).size(), 2 + i);
        expectOnlyThePreviewInTemp(QStringLiteral("holiday.png"));
        EXPECT_TRUE(QDir(folder.settingsFolder() + QStringLiteral("/unziptoclip")).isEmpty());
    }
    EXPECT_LT(timer.elapsed(), 30000);
}
