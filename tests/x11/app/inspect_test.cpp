// keepora-inspect on folders it cannot look into: it says "unreadable" and
// fails, where nothing there is "missing".
#include "tests/x11/harness/x_session.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace keepora::test;

namespace {

struct Inspected
{
    int exitCode = -1;
    QJsonObject json;
};

// keepora-inspect --json on `folder`, as `user` when one is given.
Inspected InspectAs(const XSession& x, const QString& folder, const QString& user = {})
{
    const QString inspect = BuiltProgram(QStringLiteral("keepora-inspect"));
    const RunResult r =
        user.isEmpty()
            ? x.run(inspect, {QStringLiteral("--json"), folder})
            : x.run(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
                     QStringLiteral("--clear-groups"), inspect, QStringLiteral("--json"), folder});
    return {r.exitCode, QJsonDocument::fromJson(r.out).object()};
}

} // namespace

TEST(Inspect, AFolderItCannotReadIsUnreadableNotMissing)
{
    XSession x;
    QTemporaryDir dir;
    // A working folder with nothing in it yet: every part is missing.
    const QString empty = dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty + QStringLiteral("/OrvantoSettings")));
    // A settings folder whose name leads back to itself: nothing below it can be looked at.
    const QString looped = dir.filePath(QStringLiteral("looped"));
    ASSERT_TRUE(QDir().mkpath(looped));
    ASSERT_TRUE(QFile::link(looped + QStringLiteral("/OrvantoSettings"),
                            looped + QStringLiteral("/OrvantoSettings")));
    // Another user's private folder, looked into by a user it is closed to.
    const QString closed = dir.filePath(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(closed + QStringLiteral("/OrvantoSettings")));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner |
                                                      QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner));

    const struct
    {
        const char* what;
        QString folder;
        QString user;
        QString state;
        int exitCode;
    } cases[] = {
        {"nothing there", empty, {}, QStringLiteral("missing"), 0},
        {"a folder whose name loops", looped, {}, QStringLiteral("unreadable"), 1},
        {"a folder closed to the user", closed, QStringLiteral("65534"),
         QStringLiteral("unreadable"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.user.isEmpty() && ::geteuid() != 0) {
            std::fprintf(stderr, "not root: \"%s\" cannot be looked at as another user\n", c.what);
            continue;
        }
        const Inspected inspected = InspectAs(x, c.folder, c.user);
        EXPECT_EQ(inspected.exitCode, c.exitCode);
        for (const char* part : {"containerState", "settingsState", "iconsState"})
            EXPECT_EQ(inspected.json.value(QLatin1String(part)).toString(), c.state) << part;
    }
}
