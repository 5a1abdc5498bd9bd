// The clipboard keeper against real X11 clients: this test program owns the
// clipboard through Qt as Keepora does, hands it to the keeper as Keepora
// does at its end, and xclip reads what is served afterwards.
#include "platform/x11/client_pid.h"
#include "platform/x11/clipboard_hand_over.h"
#include "platform/x11/xcb_connection.h"
#include "tests/x11/harness/x_session.h"
#include "tests/x11/platform/pump_events.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

// Checks what is left on the clipboard once this program has handed it to the keeper process.
// Where a test needs content of its own, it goes out through Own; the outcome is then judged by
// the result of KeepClipboardAfterExit, the keeper children found in /proc, the owner's process id
// and the bytes xclip reads. While this process owns the selection its event loop has to answer,
// so reads go through ReadPumping; afterwards the plain Read will do. The tests share one desktop,
// so they stop the programs they started.
extern keepora::test::XSession* g_session;

using namespace keepora;
using keepora::test::PumpUntil;
using keepora::test::WaitUntil;

namespace {

const QString kKeeper = QStringLiteral(KEEPORA_CLIPBOARD_KEEPER);

// For use when another process owns the clipboard. A failing xclip gives an empty array, the same
// as an empty value, so callers compare with content they know.
QByteArray Read(const QString& target)
{
    const test::RunResult r =
        g_session->run(QStringLiteral("xclip"),
                       {QStringLiteral("-o"), QStringLiteral("-selection"),
                        QStringLiteral("clipboard"), QStringLiteral("-t"), target},
                       30000);
    return r.exitCode == 0 ? r.out : QByteArray();
}

// Reads while our own event loop answers (we own the clipboard).
QByteArray ReadPumping(const QString& target)
{
    QProcess p;
    p.setProcessEnvironment(g_session->environment());
    p.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                      QStringLiteral("clipboard"), QStringLiteral("-t"), target});
    QByteArray out;
    PumpUntil(
        [&] {
            // Output is collected while waiting, so a value of several megabytes is gathered piece
            // by piece as xclip writes it.
            out += p.readAllStandardOutput();
            return p.state() == QProcess::NotRunning;
        },
        30000);
    out += p.readAllStandardOutput();
    return p.exitCode() == 0 ? out : QByteArray();
}

// With -quiet xclip stays in the foreground, so the returned process is itself the selection
// owner: its id can be compared with ClipboardOwnerPid, and killing it gives the clipboard up. The
// function does not wait for xclip to take the selection; callers that depend on it must.
QProcess* CopyWithXclip(const QByteArray& text)
{
    QProcess* p = g_session->start(
        QStringLiteral("xclip"),
        {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
    p->write(text);
    // Nothing else runs this process's events here.
    while (p->bytesToWrite() > 0 && p->waitForBytesWritten(3000)) {
    }
    // xclip reads its input to the end before it takes the selection, so without this it would
    // never become the owner.
    p->closeWriteChannel();
    return p;
}

// Asks the server over a connection separate from Qt's, opened on the first call and reused. The
// result is 0 if that connection could not be made.
qint64 ClipboardOwnerPid()
{
    static x11::OwnConnection own = x11::ConnectOwn();
    return own.c ? x11::ClientProcessId(own.c, x11::SelectionOwner(own.c, "CLIPBOARD")) : 0;
}

// Our children that run the keeper.
QList<pid_t> KeeperChildren()
{
    QList<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // The name may itself hold blanks or parentheses, so splitting starts behind the last
        // closing one. For "42 (a b) S 7 1" the rest is "S 7 1", and index 1 is the parent's id,
        // 7.
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ..."
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The parent alone is not enough: xclip and the other programs started by the tests are
        // children of this process too.
        if (rest.size() > 1 && rest.at(1).toInt() == ::getpid() &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                .symLinkTarget()
                .endsWith(QStringLiteral("/keepora-clipboard-keeper")))
            found << pid;
    }
    return found;
}

// WNOHANG makes waitpid return 0 while the child runs, so this can be polled. Success also reaps
// the child, so it can be had only once for a given pid.
bool Ended(pid_t pid, int timeoutMs)
{
    return WaitUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, timeoutMs);
}

// The clipboard takes ownership of the data. A failed ASSERT leaves only this helper, not the test
// that called it.
void Own(QMimeData* data)
{
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    ASSERT_TRUE(PumpUntil([] { return QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
}

QList<QByteArray> Targets(const QByteArray& listed)
{
    QList<QByteArray> targets = listed.trimmed().split('\n');
    for (QByteArray& t : targets)
        t = t.trimmed();
    return targets;
}

TEST(ClipboardKeeper, ServesTheSameTargetsAndBytesUntilAnotherProgramCopies)
{
    auto* data = new QMimeData;
    // Large enough for the incremental protocol both ways.
    QString text;
    // The size counts UTF-16 units; the UTF-8 form is larger still, since the dash and the check
    // mark take three bytes each.
    for (int line = 0; text.size() < 3 * 1024 * 1024; ++line)
        text += QStringLiteral("Zeile %1 – Grüße ✓\n").arg(line);
    data->setText(text);
    data->setHtml(QStringLiteral("<p>Gr\u00fc\u00dfe aus <b>K\u00f6ln</b></p>"));
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    data->setImageData(picture);
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/notes with blanks.txt"));
    data->setUrls({file});
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + file.toEncoded());
    Own(data);

    // The targets and values are recorded while this program still owns the clipboard; they are
    // the reference for what the keeper serves later.
    const QList<QByteArray> offered = Targets(ReadPumping(QStringLiteral("TARGETS")));
    const QStringList checked = {
        QStringLiteral("UTF8_STRING"),   QStringLiteral("STRING"),
        QStringLiteral("text/html"),     QStringLiteral("image/png"),
        QStringLiteral("text/uri-list"), QStringLiteral("x-special/gnome-copied-files")};
    QMap<QString, QByteArray> before;
    for (const QString& target : checked) {
        before[target] = ReadPumping(target);
        ASSERT_FALSE(before[target].isEmpty()) << target.toStdString();
    }

    ASSERT_EQ(KeepClipboardAfterExit(kKeeper, 30000), ClipboardAtExit::Kept);
    const QList<pid_t> keepers = KeeperChildren();
    ASSERT_EQ(keepers.size(), 1);
    // Qt learns of the lost selection through an event, so the loop has to run before
    // ownsClipboard() turns false.
    EXPECT_TRUE(PumpUntil([] { return !QGuiApplication::clipboard()->ownsClipboard(); }, 5000));
    EXPECT_EQ(ClipboardOwnerPid(), keepers.first());

    for (const QString& target : checked)
        EXPECT_TRUE(Read(target) == before[target])
            << target.toStdString() << ": " << Read(target).size() << " bytes, "
            << before[target].size() << " before";
    // The same targets, but for the other encodings of the picture.
    ASSERT_TRUE(offered.contains("image/bmp")) << "no other encoding was offered";
    const QList<QByteArray> kept = Targets(Read(QStringLiteral("TARGETS")));
    for (const QByteArray& target : offered) {
        const bool otherPicture = target.startsWith("image/") && target != "image/png";
        // Pixmaps and bitmaps are resources of the owner's connection, which end with it.
        const bool resource = target == "PIXMAP" || target == "BITMAP";
        const bool protocol = target == "MULTIPLE" || target == "SAVE_TARGETS";
        // Equality checks both directions: image/png must still be there, while image/bmp, PIXMAP
        // and MULTIPLE must be gone. Targets that the keeper might add are not looked at.
        EXPECT_EQ(kept.contains(target), !otherPicture && !resource && !protocol)
            << target.constData();
    }

    // Another copy ends it.
    QProcess* next = CopyWithXclip("the next copy");
    EXPECT_TRUE(Ended(keepers.first(), 10000)) << "the keeper still runs";
    EXPECT_EQ(Read(QStringLiteral("UTF8_STRING")), "the next copy");
    next->kill();
    next->waitForFinished(3000);
}

// Gives the clipboard to another program while the keeper reads its first
// value, as a copy made in the middle of the program's end does. (The
// clipboard deletes it once it is no longer ours.)
class ChangingHands : public QMimeData
{
public:
    explicit ChangingHands(QProcess*& other) : other_(other) {}

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        // Only the first read starts the other copy; later ones find the pointer set. Assigning it
        // in a const method works because the member is a reference to the test's own variable.
        if (!other_) {
            other_ = CopyWithXclip("copied meanwhile");
            // The value is held back until the server names xclip as owner, so the change of hands
            // falls inside the keeper's read and not after it.
            WaitUntil([&] { return ClipboardOwnerPid() == other_->processId(); }, 10000);
        }
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    QProcess*& other_;
};

TEST(ClipboardKeeper, ACopyMadeWhileItReadsIsLeftAlone)
{
    // Kept outside the data object, which the clipboard may already have deleted when the checks
    // below use it.
    QProcess* other = nullptr;
    auto* data = new ChangingHands(other);
    data->setText(QStringLiteral("the program's item"));
    data->setHtml(QStringLiteral("<b>the program's item</b>"));
    Own(data);
    EXPECT_EQ(KeepClipboardAfterExit(kKeeper, 30000), ClipboardAtExit::NotKept);
    ASSERT_NE(other, nullptr) << "the keeper read nothing";
    EXPECT_TRUE(KeeperChildren().isEmpty());
    EXPECT_EQ(Read(QStringLiteral("UTF8_STRING")), "copied meanwhile");
    EXPECT_EQ(other->state(), QProcess::Running) << "the other program lost the clipboard";
    other->kill();
    other->waitForFinished(3000);
}

TEST(ClipboardKeeper, TakesOverOnlyFromTheProgramThatStartedItAndTakesNoArguments)
{
    QProcess* owner = CopyWithXclip("xclip's copy");
    // Without this wait the keeper could run before xclip owns the clipboard, and the refusal
    // would prove nothing about a foreign owner.
    ASSERT_TRUE(WaitUntil([&] { return ClipboardOwnerPid() == owner->processId(); }, 10000));
    // Our child, but the clipboard is xclip's.
    EXPECT_EQ(g_session->run(kKeeper, {}).exitCode, 3);
    // A different exit code from the one above tells the refusal of an argument from that of a
    // foreign owner.
    EXPECT_EQ(g_session->run(kKeeper, {QStringLiteral("/tmp/anything")}).exitCode, 2);
    EXPECT_EQ(Read(QStringLiteral("UTF8_STRING")), "xclip's copy");
    EXPECT_EQ(owner->state(), QProcess::Running);
    owner->kill();
    owner->waitForFinished(3000);
    // Nothing of ours on the clipboard: nothing is handed over.
    EXPECT_EQ(KeepClipboardAfterExit(kKeeper, 30000), ClipboardAtExit::NotOwned);
}

TEST(ClipboardKeeper, ADesktopClipboardManagerTakesTheClipboardInstead)
{
    QProcess* manager = g_session->start(QStringLiteral(KEEPORA_TEST_KEEPER), {});
    // The manager reports on its output; waiting for that line keeps the hand-over from running
    // before it is ready.
    ASSERT_TRUE(manager->waitForReadyRead(10000));
    ASSERT_TRUE(manager->readLine().startsWith("keeping"));
    auto* data = new QMimeData;
    data->setText(QStringLiteral("for the manager"));
    Own(data);
    EXPECT_EQ(KeepClipboardAfterExit(kKeeper, 30000), ClipboardAtExit::ManagerTakesIt);
    EXPECT_TRUE(KeeperChildren().isEmpty());
    manager->kill();
    manager->waitForFinished(3000);
}

} // namespace
