// The polite end of the process (SIGTERM, as a logout sends it) while a
// start reads the rows and no event loop runs: it ends the process at once,
// with code 0, whether it comes during that time or came just before it.
// Each case runs in a process of its own (a death test).
#include "platform/linux/signal_session.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace keepora;

namespace {

// What the process does when the signal did not end it.
constexpr int kWentOn = 7;

} // namespace

TEST(SignalSession, AnEndWhileTheStartReadsEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SignalSession session;
            session.setEndsAtOnce(true);
            std::raise(SIGTERM);
            std::exit(kWentOn);
        },
        ::testing::ExitedWithCode(0), "");
    // Asked for before that time began (the program was still making its
    // window): it ends as that time begins.
    EXPECT_EXIT(
        {
            SignalSession session;
            std::raise(SIGTERM);
            session.setEndsAtOnce(true);
            std::exit(kWentOn);
        },
        ::testing::ExitedWithCode(0), "");
    // Otherwise the end waits for the event loop, which tells the program.
    EXPECT_EXIT(
        {
            SignalSession session;
            session.setEndsAtOnce(true);
            session.setEndsAtOnce(false);
            std::raise(SIGTERM);
            std::exit(kWentOn);
        },
        ::testing::ExitedWithCode(kWentOn), "");
}
