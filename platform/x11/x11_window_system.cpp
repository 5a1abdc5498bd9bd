#include "platform/x11/x11_window_system.h"

#include "platform/linux/xdg_desktop_entries.h"
#include "platform/x11/client_pid.h"
#include "platform/x11/xcb_connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <xcb/xcb.h>

namespace keepora {

using namespace x11;

namespace {

// A window's title as the user sees it in its frame: the EWMH name in UTF-8
// first; the old WM_NAME otherwise, which is Latin-1 (STRING) or, from older
// toolkits, COMPOUND_TEXT, whose ASCII and Latin-1 part reads the same way.
QString WindowTitle(xcb_connection_t* c, uint32_t window)
{
    const uint32_t utf8 = Atom(c, "UTF8_STRING");
    if (const auto name = AnyProperty(c, window, Atom(c, "_NET_WM_NAME"));
        name && name->type == utf8 && !name->value.isEmpty())
        return QString::fromUtf8(name->value).trimmed();
    const auto name = AnyProperty(c, window, XCB_ATOM_WM_NAME);
    if (!name) return {};
    return (name->type == utf8 ? QString::fromUtf8(name->value) : QString::fromLatin1(name->value))
        .trimmed();
}

} // namespace

bool X11WindowSystem::isWindowCovered(const QWidget* window) const
{
    xcb_connection_t* c = QtConnection();
    if (!c || !window || !window->isVisible()) return false;
    // Walk the server's stacking order from the top down to our own top-level
    // window (the frame, under a reparenting window manager); every viewable
    // window above it takes its rectangle away from what the user can see.
    const uint32_t ours = TopLevelAncestor(c, static_cast<uint32_t>(window->winId()));
    const auto ourPlace = PlaceOf(c, ours);
    if (!ourPlace) return false;
    QRegion visible(ourPlace->rect);
    const std::vector<uint32_t> stack = StackedRootChildren(c);
    for (auto it = stack.rbegin(); it != stack.rend() && *it != ours; ++it) {
        const auto place = PlaceOf(c, *it);
        if (!place || !place->viewable || place->inputOnly) continue;
        visible -= place->rect;
        if (visible.isEmpty()) return true;
    }
    return visible.isEmpty();
}

void X11WindowSystem::setTaskbarEntryVisible(QWidget* window, bool visible)
{
    xcb_connection_t* c = QtConnection();
    if (!c || !window) return;
    const uint32_t wid = static_cast<uint32_t>(window->winId());
    const uint32_t netWmState = Atom(c, "_NET_WM_STATE");
    const uint32_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto place = x11::PlaceOf(c, wid);
    if (place && place->viewable) {
        // A mapped window's state belongs to the window manager: ask it.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = wid;
        event.type = netWmState;
        event.data.data32[0] = visible ? 0 : 1; // _NET_WM_STATE_REMOVE / _ADD
        event.data.data32[1] = skipTaskbar;
        event.data.data32[3] = 1; // source: a normal application
        xcb_send_event(c, 0, RootWindow(c),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    } else {
        // Not mapped yet: the window manager reads the property when it maps it.
        std::vector<uint32_t> states = Property32(c, wid, netWmState, XCB_ATOM_ATOM);
        states.erase(std::remove(states.begin(), states.end(), skipTaskbar), states.end());
        if (!visible) states.push_back(skipTaskbar);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, netWmState, XCB_ATOM_ATOM, 32,
                            static_cast<uint32_t>(states.size()), states.data());
    }
    xcb_flush(c);
}

void X11WindowSystem::setGlassFrame(QWidget* window, bool enabled)
{
    xcb_connection_t* c = QtConnection();
    if (!c || !window) return;
    // Compositing managers blur what lies behind a window that carries this
    // hint; an empty region means the whole window.
    const uint32_t wid = static_cast<uint32_t>(window->winId());
    const uint32_t blur = Atom(c, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    if (enabled)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, wid, blur, XCB_ATOM_CARDINAL, 32, 0, nullptr);
    else
        xcb_delete_property(c, wid, blur);
    xcb_flush(c);
}

namespace {

// The window the user works in: the window manager's active window; without
// an EWMH window manager the focus, climbed to its first named ancestor,
// since it often sits on a child of the application's window.
uint32_t ForegroundWindow(xcb_connection_t* c)
{
    const std::vector<uint32_t> active =
        Property32(c, RootWindow(c), Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active.empty()) return active.front();
    for (uint32_t window = InputFocus(c); window != XCB_WINDOW_NONE; window = ParentOf(c, window)) {
        if (window == RootWindow(c)) break;
        if (!WindowTitle(c, window).isEmpty()) return window;
    }
    return XCB_WINDOW_NONE;
}

// The program a desktop entry starts: the first word of its Exec line.
QString DesktopEntryProgram(const QString& entryName)
{
    QStringList dataDirs =
        qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (dataDirs.isEmpty())
        dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    const QString home =
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    dataDirs.prepend(home);
    for (const QString& dir : dataDirs) {
        QFile entry(dir + QStringLiteral("/applications/") + entryName);
        if (!entry.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        const QStringList command = SplitExecLine(ExecValueOf(QString::fromUtf8(entry.readAll())));
        return command.isEmpty() ? QString() : QFileInfo(command.first()).fileName().toLower();
    }
    return {};
}

} // namespace

QString X11WindowSystem::foregroundWindowTitle() const
{
    xcb_connection_t* c = QtConnection();
    if (!c) return {};
    const uint32_t window = ForegroundWindow(c);
    return window == XCB_WINDOW_NONE ? QString() : WindowTitle(c, window);
}

QString X11WindowSystem::foregroundProcessName() const
{
    xcb_connection_t* c = QtConnection();
    if (!c) return {};
    const uint32_t window = ForegroundWindow(c);
    if (window == XCB_WINDOW_NONE) return {};
    const qint64 pid = ClientProcessId(c, window);
    if (pid <= 0) return {};
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    return QFileInfo(program).fileName().toLower();
}

QString X11WindowSystem::fileManagerProcessName() const
{
    // The program that opens folders, as the desktop has it set up; asked once.
    if (!fileManagerKnown_) {
        fileManagerKnown_ = true;
        QProcess query;
        query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                 QStringLiteral("inode/directory")});
        if (query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit &&
            query.exitCode() == 0) {
            const QString entry = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
            if (!entry.isEmpty() && !entry.contains(QLatin1Char('/')))
                fileManager_ = DesktopEntryProgram(entry);
        } else {
            query.kill();
            query.waitForFinished(1000);
        }
    }
    return fileManager_;
}

} // namespace keepora
