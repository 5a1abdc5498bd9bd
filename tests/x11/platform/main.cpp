// The platform layer's own X11 tests run inside one private desktop, which
// must exist before the application object connects to it.
#include "platform/qt/qt_sound_player.h"
#include "tests/x11/harness/x_session.h"

#include <QApplication>
#include <gtest/gtest.h>

keepora::test::XSession* g_session = nullptr;

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists the tests: no desktop needed.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--gtest_list_tests")) return RUN_ALL_TESTS();
    keepora::test::XSession session;
    if (!session.isReady()) {
        fprintf(stderr, "no private X display\n");
        return 1;
    }
    g_session = &session;
    const auto env = session.environment();
    for (const QString& key : env.keys())
        qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
    keepora::QtSoundPlayer::prepareEnvironment();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
