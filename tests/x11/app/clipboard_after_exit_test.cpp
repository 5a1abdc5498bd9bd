// The item copied back stays on the clipboard after the program ends, on a
// desktop without a clipboard manager (plain icewm): real copies from xclip
// become items, "Copy To Clipboard" puts one back, the user picks Exit from
// the program's menu, and xclip still reads the same bytes, served by the
// program's clipboard keeper until another copy ends it.
#include "tests/unit/common/qt_print.h"
#include "tests/x11/app/keepora_run.h"
#include "tests/x11/harness/accessibility.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <signal.h>

namespace keepora::test {
namespace {

QByteArray Read(const XSession& x, const QString& target)
{
    const RunResult r = x.run(QStringLiteral("xclip"),
                              {QStringLiteral("-o"), QStringLiteral("-selection"),
                               QStringLiteral("clipboard"), QStringLiteral("-t"), target},
                              30000);
    return r.exitCode == 0 ? r.out : QByteArray();
}

QList<QByteArray> Targets(const XSession& x)
{
    QList<QByteArray> targets = Read(x, QStringLiteral("TARGETS")).trimmed().split('\n');
    for (QByteArray& target : targets)
        target = target.trimmed();
    return targets;
}

// The clipboard keepers running on this test's display.
QList<qint64> Keepers(const XSession& x)
{
    const QByteArray display = "DISPLAY=" + x.display().toUtf8();
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || !QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                            .symLinkTarget()
                            .endsWith(QStringLiteral("/keepora-clipboard-keeper")))
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(display))
            found << pid;
    }
    return found;
}

class Program
{
public:
    Program(XSession& x, QStringList settings) : x_(x)
    {
        settings.prepend(QStringLiteral("[General Settings]"));
        program_ = StartKeepora(x_, folder_, settings, &window_);
    }
    bool ready() const { return program_ != nullptr; }
    QProcess* process() const { return program_; }

    // Copies `data` with xclip and waits until it is kept; xclip then ends.
    bool capture(const QByteArray& data, const QString& type)
    {
        const int count = int(Items(x_, folder_).size()) + 1;
        QProcess* owner = CopyWithXclip(x_, data, type);
        const bool kept = WaitForItems(x_, folder_, count, 30000).size() >= count;
        owner->kill();
        owner->waitForFinished(5000);
        return kept &&
               WaitUntil([&] { return Read(x_, QStringLiteral("TARGETS")).isEmpty(); }, 5000);
    }

    // "Copy To Clipboard" on the focused (newest) item.
    bool copyBack(const QString& type)
    {
        return WaitUntil(
                   [&] {
                       return PressAccessible(x_, program_->processId(),
                                              QStringLiteral("Copy To Clipboard"));
                   },
                   10000) &&
               WaitUntil([&] { return Targets(x_).contains(type.toUtf8()); }, 10000);
    }

    // The program's button, then the last entry of its menu.
    void pickExit()
    {
        x_.run(QStringLiteral("xdotool"),
               {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_});
        x_.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                           window_, QStringLiteral("30"), QStringLiteral("22"),
                                           QStringLiteral("click"), QStringLiteral("1")});
        WaitUntil([&] { return MenusShowing(x_) > 0; }, 5000);
        x_.run(QStringLiteral("xdotool"),
               {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"),
                QStringLiteral("Up"), QStringLiteral("Return")});
    }
    bool ended() { return program_->waitForFinished(30000) && program_->exitCode() == 0; }

private:
    XSession& x_;
    ProgramFolder folder_;
    QProcess* program_ = nullptr;
    QString window_;
};

QByteArray Png(const QColor& colour)
{
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

TEST(ClipboardAfterExit, EveryKindCopiedBackIsServedAfterExitUntilTheNextCopy)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    QTemporaryDir files;
    QFile file(files.filePath(QStringLiteral("Quarterly report.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("figures of the quarter\n");
    file.close();
    struct Case
    {
        const char* kind;
        QByteArray copied;
        QString type;
        QStringList read; // what a client reads, before and after the end
    };
    const QList<Case> cases = {
        {"text",
         "kept after Exit – Grüße\nsecond line",
         QStringLiteral("UTF8_STRING"),
         {QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
          QStringLiteral("STRING")}},
        {"HTML",
         "<p>Gr\xc3\xbc\xc3\x9f"
         "e aus <b>K\xc3\xb6ln</b></p>",
         QStringLiteral("text/html"),
         {QStringLiteral("text/html"), QStringLiteral("UTF8_STRING")}},
        {"picture",
         Png(QColor(10, 200, 30)),
         QStringLiteral("image/png"),
         {QStringLiteral("image/png")}},
        {"file",
         QUrl::fromLocalFile(file.fileName()).toEncoded() + "\r\n",
         QStringLiteral("text/uri-list"),
         {QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Program program(x, {QStringLiteral("GraphicsStore=1")});
        ASSERT_TRUE(program.ready());
        ASSERT_TRUE(program.capture(c.copied, c.type));
        ASSERT_TRUE(program.copyBack(c.read.first()));
        QMap<QString, QByteArray> served;
        for (const QString& type : c.read) {
            served[type] = Read(x, type);
            ASSERT_FALSE(served[type].isEmpty()) << type.toStdString();
        }

        program.pickExit();
        ASSERT_TRUE(program.ended()) << "Exit did not end the program";
        const QList<qint64> keepers = Keepers(x);
        ASSERT_EQ(keepers.size(), 1);
        for (const QString& type : c.read)
            EXPECT_TRUE(Read(x, type) == served[type])
                << type.toStdString() << ": " << Read(x, type).toStdString();
        if (c.type == QStringLiteral("image/png")) {
            EXPECT_EQ(
                QImage::fromData(Read(x, QStringLiteral("image/png")), "PNG").pixelColor(3, 3),
                QColor(10, 200, 30));
        }

        // The next copy ends the keeper; nothing of it stays.
        QProcess* next = CopyWithXclip(x, "the next copy", QStringLiteral("UTF8_STRING"));
        EXPECT_TRUE(WaitUntil([&] { return Keepers(x).isEmpty(); }, 10000))
            << "the keeper still runs";
        EXPECT_EQ(Read(x, QStringLiteral("UTF8_STRING")), "the next copy");
        next->kill();
        next->waitForFinished(5000);
    }
}

// The end lets events run while the keeper reads the item: a copy another
// program makes then stays, and a session end (SIGTERM) then still ends
// the program with the item kept. Whichever moment the copy or the signal
// comes, the result is the same.
TEST(ClipboardAfterExit, ACopyOrASessionEndDuringTheEndChangesNothingOfTheOutcome)
{
    XSession x;
    ASSERT_TRUE(x.isReady());
    ASSERT_TRUE(StartAccessibility(x));
    QByteArray large;
    for (int line = 0; large.size() < 4 * 1024 * 1024; ++line)
        large += "line " + QByteArray::number(line) + " of a large item\n";
    large += "end";

    for (const bool copyMeanwhile : {true, false}) {
        SCOPED_TRACE(copyMeanwhile ? "a copy meanwhile" : "a session end meanwhile");
        Program program(x, {});
        ASSERT_TRUE(program.ready());
        ASSERT_TRUE(program.capture(large, QStringLiteral("UTF8_STRING")));
        ASSERT_TRUE(program.copyBack(QStringLiteral("UTF8_STRING")));
        program.pickExit();
        QProcess* other = nullptr;
        if (copyMeanwhile)
            other = CopyWithXclip(x, "copied while it ends", QStringLiteral("UTF8_STRING"));
        else
            ::kill(pid_t(program.process()->processId()), SIGTERM);
        ASSERT_TRUE(program.ended());
        if (copyMeanwhile) {
            EXPECT_EQ(Read(x, QStringLiteral("UTF8_STRING")), "copied while it ends");
            EXPECT_TRUE(WaitUntil([&] { return Keepers(x).isEmpty(); }, 10000))
                << "a keeper runs on";
            EXPECT_EQ(other->state(), QProcess::Running) << "xclip lost the clipboard";
            other->kill();
            other->waitForFinished(5000);
        } else {
            EXPECT_TRUE(Read(x, QStringLiteral("UTF8_STRING")) == large);
            EXPECT_EQ(Keepers(x).size(), 1);
            // Taken by the next copy (the keeper ends with it).
            other = CopyWithXclip(x, "next", QStringLiteral("UTF8_STRING"));
            EXPECT_TRUE(WaitUntil([&] { return Keepers(x).isEmpty(); }, 10000));
            other->kill();
            other->waitForFinished(5000);
        }
    }
}

} // namespace
} // namespace keepora::test
