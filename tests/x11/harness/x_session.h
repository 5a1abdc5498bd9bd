#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace keepora::test {

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool finished = false;
};

// A private desktop for one test: its own Xvfb display, icewm (window
// manager and tray host) and a private home, so nothing touches the user's
// display, clipboard or files.
class XSession
{
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool isReady() const { return ready_; }
    QString display() const { return display_; }
    QString home() const { return home_.path(); }
    // The environment every program of this desktop runs with.
    QProcessEnvironment environment() const;
    // Adds a variable to that environment for programs started from now on.
    void setVariable(const QString& name, const QString& value) { extra_.insert(name, value); }

    // Runs a client to its end (xclip, xdotool, xprop, ...).
    RunResult run(const QString& program, const QStringList& args, int timeoutMs = 10000,
                  const QByteArray& input = {}) const;
    // Starts a long-running program of this desktop; it is ended with the session.
    QProcess* start(const QString& program, const QStringList& args,
                    const QString& workingDirectory = {});

    // The id of the first visible window whose name matches `pattern`, or empty.
    QString waitForWindow(const QString& namePattern, int timeoutMs = 30000) const;
    // Saves a picture of the whole screen (for looking at failures).
    void screenshot(const QString& path) const;
    // Waits until two pictures of `window` taken one after the other are the
    // same: what its program was drawing is on the screen.
    bool waitForStillWindow(const QString& window, int timeoutMs = 5000) const;

private:
    bool startServer();
    bool waitForWindowManager();

    QTemporaryDir home_;
    QString display_;
    QProcessEnvironment extra_;
    bool ready_ = false;
    std::unique_ptr<QProcess> xvfb_;
    std::unique_ptr<QProcess> wm_;
    std::vector<std::unique_ptr<QProcess>> programs_;
};

// Polls `condition` every 20 ms until it holds or `timeoutMs` passes.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);

// Where the build put the programs under test (set by CMake).
QString BuiltProgram(const QString& name);

} // namespace keepora::test
