// The login entry as the dialog's startup box sees it, and TLS asked of the
// module beside the program. The entries checked by the desktop's own
// validator are tested in tests/outside.
#include "settings/dialog/start_with_system.h"
#include "tests/unit/settings_dialog/dialog_fixture.h"

#include <QSslSocket>

namespace keepora::test {
namespace {

TEST_F(SettingsDialogTest, StartupBoxFollowsTheLoginEntry)
{
    auto dialog = open();
    EXPECT_FALSE(dialog->tsApplication->cbStartup->isChecked());
    dialog->tsApplication->cbStartup->setChecked(true);
    ASSERT_TRUE(pressOk(*dialog));
    EXPECT_TRUE(desktop->autostartStarts(programPath));
    auto again = open();
    EXPECT_TRUE(again->tsApplication->cbStartup->isChecked());
    again->tsApplication->cbStartup->setChecked(false);
    ASSERT_TRUE(pressOk(*again));
    EXPECT_FALSE(desktop->autostartExists());
}

} // namespace
} // namespace keepora::test

// Asked through the module beside the program, the answer is Qt's own (and
// this machine has the system's OpenSSL).
TEST(StartWithSystem, TlsSupportIsAskedOfTheNetworkModule)
{
    EXPECT_TRUE(keepora::ActivateSslSupport());
    EXPECT_EQ(keepora::ActivateSslSupport(), QSslSocket::supportsSsl());
}
