// The notifier with a scripted change source: what is asked for, where, and
// which changes reach which handler.
#include "filewatch/sh_change_notify.h"
#include "platform/fake/fake_file_changes.h"
#include "tests/unit/common/qt_print.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace keepora::test {
namespace {

// One handler call as the fixture records it. Handlers with a single path store "<one>" in path2,
// so such a call can't be mistaken for a rename whose second path came out empty.
struct Call
{
    quint32 flags;
    QString path1;
    QString path2;
    bool operator==(const Call&) const = default;
};

// gtest finds this by argument lookup when a comparison fails. The flags are printed in hex to
// match the codes written in the expectations.
void PrintTo(const Call& call, std::ostream* out)
{
    *out << std::hex << call.flags << " " << call.path1.toStdString() << " "
         << call.path2.toStdString();
}

// Holds a notifier on a scripted source, with handlers for create, update and rename that append
// to `calls`. Other kinds of change have no handler unless a test adds one, and several tests rely
// on that.
class NotifierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The notifier takes its time from `now`, so a test passes the repeat window by adding to
        // that number instead of sleeping.
        cn.setClock([this] { return now; });
        cn.setHardDriveOnly(false);
        cn.OnCreate = [this](TSHChangeNotify* sender, quint32 flags, const QString& path) {
            EXPECT_EQ(sender, &cn);
            calls.push_back({flags, path, QStringLiteral("<one>")});
        };
        cn.OnUpdateItem = [this](TSHChangeNotify*, quint32 flags, const QString& path) {
            calls.push_back({flags, path, QStringLiteral("<one>")});
        };
        cn.OnRenameItem = [this](TSHChangeNotify*, quint32 flags, const QString& from,
                                 const QString& to) {
            calls.push_back({flags, from, to});
        };
    }

    // Declared before `cn`, which is built on a reference to it: members are constructed in this
    // order and destroyed in reverse, so the source outlives the notifier.
    FakeFileChanges source;
    TSHChangeNotify cn{source};
    std::vector<Call> calls;
    qint64 now = 1000000;
};

TEST_F(NotifierTest, AsksForTheChangesThatHaveHandlersOverTheWholeFileSystem)
{
    cn.Execute();
    // The mask is made from the handlers that are set: 0x2000 for update, 0x2 for create and 0x1
    // for rename add up to 0x2003.
    EXPECT_EQ(source.mask, 0x2003u);
    ASSERT_EQ(source.entries.size(), 1);
    // With neither folders nor hard drives chosen, the whole file system is asked for as a single
    // recursive entry with an empty path.
    EXPECT_TRUE(source.entries[0].path.isEmpty());
    EXPECT_TRUE(source.entries[0].recursive);
    EXPECT_TRUE(cn.registered());

    cn.OnMkDir = [](TSHChangeNotify*, quint32, const QString&) {};
    cn.OnRenameFolder = [](TSHChangeNotify*, quint32, const QString&, const QString&) {};
    cn.OnEndSessionQuery = [](TSHChangeNotify*, bool&) {};
    cn.Execute();
    EXPECT_EQ(source.mask, 0x2003u | 0x8u | 0x20000u); // the session query is no change
    // Executing again replaces the registration: one stays.
    EXPECT_EQ(source.stops, 1);
    EXPECT_EQ(source.starts, 2);
    EXPECT_TRUE(source.running);
}

TEST_F(NotifierTest, WithoutHandlersNothingIsRegisteredAndNothingThrown)
{
    // Built directly on the source, without the handlers from SetUp, so there is no change to ask
    // for. That counts as nothing to do and not as a refusal: Execute returns quietly and the
    // source is never started.
    TSHChangeNotify bare(source);
    EXPECT_NO_THROW(bare.Execute());
    EXPECT_EQ(source.starts, 0);
    EXPECT_FALSE(bare.registered());
}

TEST_F(NotifierTest, HardDrivesOnlyWatchesEachLocalDiskInOrder)
{
    source.mounts = {QStringLiteral("/"), QStringLiteral("/home/")};
    cn.setHardDriveOnly(true);
    cn.Execute();
    EXPECT_EQ(source.entries,
              (QList<WatchEntry>{{QStringLiteral("/"), true}, {QStringLiteral("/home/"), true}}));
}

TEST_F(NotifierTest, ChosenFoldersReplaceTheWholeFileSystem)
{
    const QList<WatchEntry> folders{{QStringLiteral("/docs/"), false}};
    cn.setFolders(folders);
    cn.Execute();
    EXPECT_EQ(source.entries, folders);
}

TEST_F(NotifierTest, ARefusalStopsAndThrowsTheDocumentedMessage)
{
    source.refuse = true;
    try {
        cn.Execute();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not register SHChangeNotify");
    }
    EXPECT_FALSE(cn.registered());
    // No local disk at all is a refusal too.
    source.refuse = false;
    // The test gives the source no mounts, so hard-drive mode finds no disk to watch. The source
    // itself no longer refuses, which leaves the missing disks as the reason for the exception.
    cn.setHardDriveOnly(true);
    EXPECT_THROW(cn.Execute(), std::runtime_error);
}

// An event is dropped if it has the same code and the same paths, in any letter case, as the last
// one raised within the repeat window. The order of the sends matters, since each one is judged
// against what the earlier ones left remembered.
TEST_F(NotifierTest, RepeatsAreDroppedWithoutRegardToCaseAcrossStopAndExecute)
{
    cn.Execute();
    source.send(shcne::UpdateItem, QStringLiteral("/d/a.txt"));
    source.send(shcne::UpdateItem, QStringLiteral("/D/A.TXT"));                    // repeat
    // The interrupt bit is not part of the comparison, so this is the same update as before.
    source.send(shcne::UpdateItem | shcne::Interrupt, QStringLiteral("/d/a.txt")); // same code
    source.send(shcne::Delete, QStringLiteral("/d/b.txt"));     // no handler: not remembered
    source.send(shcne::UpdateItem, QStringLiteral("/d/a.txt")); // still a repeat
    // A different code gets through and takes the place of the remembered update, which is why the
    // same update is raised again on the next send.
    source.send(shcne::Create, QStringLiteral("/d/a.txt"));     // other code
    source.send(shcne::UpdateItem, QStringLiteral("/d/a.txt")); // raised again
    cn.Stop();
    source.send(shcne::UpdateItem, QStringLiteral("/d/c.txt")); // not registered
    cn.Execute();
    source.send(shcne::UpdateItem, QStringLiteral("/d/A.txt")); // remembered across Stop
    source.send(shcne::RenameItem, QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt"));
    // Both paths of a rename count: only the target differs from the rename before, and that is
    // enough to raise it.
    source.send(shcne::RenameItem, QStringLiteral("/d/a.txt"), QStringLiteral("/d/c.txt"));
    // The same save again a while later is the user's next save.
    now += TSHChangeNotify::kRepeatWindowMs - 1;
    // One millisecond short of the window, so this is still a repeat. The next send comes a full
    // window after this one and 2 * kRepeatWindowMs - 1 after the rename last raised, so it gets
    // through whichever of the two the time is counted from.
    source.send(shcne::RenameItem, QStringLiteral("/d/a.txt"), QStringLiteral("/d/c.txt"));
    now += TSHChangeNotify::kRepeatWindowMs;
    source.send(shcne::RenameItem, QStringLiteral("/d/a.txt"), QStringLiteral("/d/c.txt"));
    const QString one = QStringLiteral("<one>");
    EXPECT_EQ(calls, (std::vector<Call>{
                         {0x2000, QStringLiteral("/d/a.txt"), one},
                         {0x2, QStringLiteral("/d/a.txt"), one},
                         {0x2000, QStringLiteral("/d/a.txt"), one},
                         {0x1, QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")},
                         {0x1, QStringLiteral("/d/a.txt"), QStringLiteral("/d/c.txt")},
                         {0x1, QStringLiteral("/d/a.txt"), QStringLiteral("/d/c.txt")},
                     }));
}

TEST_F(NotifierTest, TextCaseChangesWhatHandlersGetNotTheRepeatTest)
{
    cn.setTextCase(TTextCase::tcLowercase);
    cn.Execute();
    source.send(shcne::RenameItem, QStringLiteral("/D/A.txt"), QStringLiteral("/D/B.txt"));
    // Differs from the rename before only in letter case, so it is dropped although the handlers
    // receive converted text. That leaves two calls, this rename not among them.
    source.send(shcne::RenameItem, QStringLiteral("/d/a.TXT"), QStringLiteral("/d/b.txt"));
    // Takes effect on the next event without another Execute.
    cn.setTextCase(TTextCase::tcUppercase);
    source.send(shcne::Create, QStringLiteral("/d/new.txt"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], (Call{0x1, QStringLiteral("/d/a.txt"), QStringLiteral("/d/b.txt")}));
    EXPECT_EQ(calls[1].path1, QStringLiteral("/D/NEW.TXT"));
}

TEST_F(NotifierTest, EndOfSessionStopsUnlessVetoed)
{
    cn.Execute();
    // The answer 1 lets the session end, and by then the notifier has already given up its
    // registration.
    EXPECT_EQ(cn.QueryEndSession(), 1);
    EXPECT_FALSE(cn.registered());
    EXPECT_FALSE(source.running);

    cn.Execute();
    // The flag arrives as true, so a handler that leaves it alone agrees to the end of the
    // session. Setting it to false turns the answer into 0 and keeps the registration running.
    cn.OnEndSessionQuery = [](TSHChangeNotify*, bool& canEnd) {
        EXPECT_TRUE(canEnd);
        canEnd = false;
    };
    EXPECT_EQ(cn.QueryEndSession(), 0);
    EXPECT_TRUE(cn.registered());
}

TEST(NotifierMessageNo, AssigningAnyValueSetsTheSharedNumberAndKeepsTheStoredOne)
{
    FakeFileChanges source;
    TSHChangeNotify cn(source);
    EXPECT_EQ(cn.MessageNo(), 36224);
    // The setter does not store its argument: after passing 0 the number shared by the class reads
    // 1024, and the instance still reports 36224.
    cn.setMessageNo(0);
    EXPECT_EQ(TSHChangeNotify::SharedMessageNumber(), 1024);
    EXPECT_EQ(cn.MessageNo(), 36224);
}

} // namespace
} // namespace keepora::test
