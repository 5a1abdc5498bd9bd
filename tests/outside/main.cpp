/*
 * Runs the tests inside an offscreen QApplication, with platform and browser engine prepared
 * before that object exists.
 */
#include "platform/process.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    keepora::PrepareBrowserEngine();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
