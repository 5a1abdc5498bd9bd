// Who holds a folder, from the lock file and the processes of this machine:
// every process a lock may name after a crash, against the fake process list.
#include "app/lock_holder.h"
#include "platform/fake/fake_processes.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keepora::test {
namespace {

// kOwnId is handed to FindLockHolder as the id of the asking process, and kNamedId is the id most
// lock texts name. They must differ, or the cases about this process would blend with the others.
constexpr qint64 kOwnId = 100;
constexpr qint64 kNamedId = 200;

TEST(LockHolder, OnlyAKeeporaWithTheLockOpenHoldsTheFolder)
{
    QTemporaryDir dir;
    const QString lock = dir.filePath(QStringLiteral("Keepora.lock"));
    // No file is made at this path: the fake process list just reports it as open.
    const QString otherLock = dir.filePath(QStringLiteral("other/Keepora.lock"));
    const QString here = QSysInfo::machineHostName();
    using State = LockHolder::State;

    // One lock file and the machine around it: the lock's text, the running processes, and the
    // files that process kNamedId has open.
    struct Case
    {
        const char* what;
        QByteArray lockText;
        QList<ProcessEntry> running;
        QList<QString> openByNamed;
        bool namedHidden; // its open files cannot be seen
        State expected;
    };
    // Three lines: process id, program name and host name, so "200", "keepora" and this machine's
    // name.
    const QByteArray named = QByteArray::number(kNamedId) + "\nkeepora\n" + here.toUtf8() + '\n';
    const QByteArray own = QByteArray::number(kOwnId) + "\nkeepora\n" + here.toUtf8() + '\n';
    const ProcessEntry keepora{QStringLiteral("/opt/keepora/keepora"), kNamedId};
    const ProcessEntry self{QStringLiteral("/opt/keepora/keepora"), kOwnId};
    // The state rests on several facts together. Process 200 running as bash gives None even with
    // the lock open, while a process whose program is not visible is judged by the open lock
    // alone. A foreign host name gives Unknown although 200 is not running here, since this
    // machine's list says nothing about another one.
    const std::vector<Case> cases{
        {"ended", named, {self}, {}, false, State::None},
        {"taken by another program",
         named,
         {self, {QStringLiteral("/usr/bin/bash"), kNamedId}},
         {lock},
         false,
         State::None},
        {"a Keepora on another folder", named, {self, keepora}, {otherLock}, false, State::None},
        {"a Keepora on this folder", named, {self, keepora}, {lock}, false, State::Keepora},
        {"a Keepora that cannot be looked into", named, {self, keepora}, {}, true, State::Unknown},
        {"a process whose program cannot be seen, without the lock open",
         named,
         {self, {QString(), kNamedId}},
         {},
         false,
         State::None},
        {"a process whose program cannot be seen, with the lock open",
         named,
         {self, {QString(), kNamedId}},
         {lock},
         false,
         State::Keepora},
        {"this process, which does not hold it", own, {self}, {}, false, State::None},
        {"made on another computer",
         QByteArray::number(kNamedId) + "\nkeepora\nnot-" + here.toUtf8() + '\n',
         {self},
         {},
         false,
         State::Unknown},
        {"cut short", QByteArray(), {self, keepora}, {lock}, false, State::None},
    };
    // The lock is rewritten and the process list built anew for each case, so nothing carries
    // over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.lockText);
        file.close();
        FakeProcesses processes;
        processes.processes = c.running;
        for (const QString& open : c.openByNamed)
            processes.openFiles.insert(kNamedId, open);
        if (c.namedHidden) processes.hiddenFiles.insert(kNamedId);
        const LockHolder holder =
            FindLockHolder(lock, processes, kOwnId, QStringLiteral("keepora"));
        EXPECT_EQ(holder.state, c.expected);
        if (c.expected == State::Keepora) {
            EXPECT_EQ(holder.processId, kNamedId);
        }
    }
    // This process holds the lock itself (a second window on the same folder).
    QFile file(lock);
    // The same lock text as in the case of this process not holding it, which gave None. The one
    // difference is that process 100 now has the lock open, and that makes it the holder.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(own);
    file.close();
    FakeProcesses processes;
    processes.processes = {self};
    processes.openFiles.insert(kOwnId, lock);
    EXPECT_EQ(FindLockHolder(lock, processes, kOwnId, QStringLiteral("keepora")).state,
              State::Keepora);
}

} // namespace
} // namespace keepora::test
