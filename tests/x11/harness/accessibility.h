#pragma once

#include "tests/x11/harness/x_session.h"

#include <QJsonArray>
#include <QJsonObject>

namespace keepora::test {

// Gives the desktop a session bus and the accessibility bus, so that programs
// started afterwards can be read as a screen reader reads them.
bool StartAccessibility(XSession& x);

// What a screen reader sees of the program with `pid`: one object per
// accessible, with "role", "name", "showing", "text" where it has text, and
// "cells" (the names of their children) for lists, tables and trees.
QJsonArray AccessibleView(const XSession& x, qint64 pid);

// Clicks the showing button `name` or gives the showing control `name` the
// keyboard focus, as assistive software does. False when there is none.
bool PressAccessible(const XSession& x, qint64 pid, const QString& name);
bool FocusAccessible(const XSession& x, qint64 pid, const QString& name);

// Where on the screen the showing object `name` is: x, y, width, height;
// empty when there is none.
QList<int> AccessibleExtents(const XSession& x, qint64 pid, const QString& name);

// How quickly the program with `pid` answers a screen reader, measured from
// the moment it is made: questions to the program's first window, one after
// another for `seconds`.
class AccessibleLatencyProbe
{
public:
    AccessibleLatencyProbe(XSession& x, qint64 pid, double seconds);
    // True once the questions have begun.
    bool waitUntilAsking(int timeoutMs);
    struct Answer
    {
        double askedAtMs; // on the monotonic clock (std::chrono::steady_clock)
        double tookMs;
    };
    // Every answer, once the questions have ended; empty when the program
    // could not be asked.
    QList<Answer> answers(int timeoutMs);

private:
    QProcess* process_;
};

// The cells of the first showing list, table or tree named `name`.
QStringList AccessibleCells(const QJsonArray& view, const QString& name);

} // namespace keepora::test
