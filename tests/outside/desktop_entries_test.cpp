// The login entry and the desktop launcher as real files, checked by the
// desktop's own validator (desktop-file-validate).
#include "settings/dialog/start_with_system.h"
#include "tests/unit/settings_dialog/dialog_fixture.h"

#include <QProcess>
#include <QStandardPaths>

namespace keepora::test {
namespace {

// desktop-file-validate's verdict; empty when the file is valid.
QString Validate(const QString& path)
{
    // A missing tool gives a text, not an empty verdict, so a comparison with QString() fails and
    // says which package to install instead of passing unchecked.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral(
            "desktop-file-validate is not installed (package desktop-file-utils)");
    QProcess process;
    process.start(tool, {path});
    process.waitForFinished(10000);
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    // Exit code 0 alone does not pass: output with the word "error" in it fails the file too.
    // Other remarks printed with code 0, such as warnings or hints, are dropped, and the file
    // counts as valid.
    return process.exitCode() == 0 && !output.contains(QLatin1String("error")) ? QString() : output;
}

TEST_F(SettingsDialogTest, LoginEntryRoundTripsForAwkwardProgramPaths)
{
    // The third path gathers characters with a meaning of their own in an Exec line: percent,
    // double quote, dollar, backtick and backslash, besides spaces. Each must be escaped on
    // writing and restored on reading.
    const QStringList paths = {
        QStringLiteral("/opt/keepora/keepora"),
        QStringLiteral("/home/ana/My Programs/keepora"),
        QStringLiteral("/home/ana/100% \"quoted\" $HOME `x` back\\slash/keepora"),
        QStringLiteral("/home/ana/ünïcode/keepora"),
    };
    for (const QString& path : paths) {
        // Each pass sets the entry anew over that of the pass before, so Query has to match the
        // path just written.
        EXPECT_TRUE(SetStartWithWindows(StartMode::Set, path, *desktop, &prompts))
            << path.toStdString();
        EXPECT_TRUE(SetStartWithWindows(StartMode::Query, path, *desktop, &prompts))
            << path.toStdString();
        // Another program, or this one with another path, is not this entry.
        EXPECT_FALSE(
            SetStartWithWindows(StartMode::Query, path + QStringLiteral("2"), *desktop, &prompts));
        EXPECT_EQ(Validate(desktop->autostartPath()), QString()) << path.toStdString();
    }
    // The entry now holds the last path of the list, yet clearing with the first one removes it:
    // Clear does not ask for a matching path.
    EXPECT_TRUE(SetStartWithWindows(StartMode::Clear, paths[0], *desktop, &prompts));
    EXPECT_FALSE(QFileInfo::exists(desktop->autostartPath()));
    EXPECT_FALSE(SetStartWithWindows(StartMode::Query, paths[0], *desktop, &prompts));
    // Nothing to clear.
    EXPECT_FALSE(SetStartWithWindows(StartMode::Clear, paths[0], *desktop, &prompts));
    // Checked before the refusal below, so that the count of 1 after it belongs to the refusal
    // alone.
    EXPECT_TRUE(prompts.messages.isEmpty());
    // A path that a desktop entry cannot hold is refused with a message.
    EXPECT_FALSE(
        SetStartWithWindows(StartMode::Set, QStringLiteral("/tmp/a\nb"), *desktop, &prompts));
    EXPECT_EQ(prompts.messages.size(), 1);
}

TEST_F(SettingsDialogTest, DesktopShortcutIsAValidLauncherAndAnExistingOneIsLeftAlone)
{
    auto dialog = open();
    dialog->tsApplication->cxLabel12->click();
    const QString launcher = root.path() + QStringLiteral("/desktop/keepora.desktop");
    ASSERT_TRUE(QFileInfo::exists(launcher));
    EXPECT_TRUE(QFileInfo(launcher).isExecutable());
    EXPECT_EQ(Validate(launcher), QString());
    QFile file(launcher);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting the Exec value as a command line must give exactly one argument, the program path,
    // with no quoting left in it.
    EXPECT_EQ(SplitExecLine(ExecValueOf(QString::fromUtf8(file.readAll()))),
              QStringList{programPath});
    file.close();

    // The launcher now stands for one the user wrote under the same name; the second click must
    // keep its content and show no message.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Desktop Entry]\nType=Application\nName=Mine\nExec=/bin/true\n");
    file.close();
    dialog->tsApplication->cxLabel12->click();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Name=Mine"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

} // namespace
} // namespace keepora::test
