// The watch of the window's thread: a window that never answers is asked about
// until the program has dealt with it, then no more; once the loop has ended, a
// teardown that outlasts its grace ends the process with the run's exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/display_watch.h"

namespace {

using std::chrono::milliseconds;
using ui::DisplayWatch;

TEST(DisplayWatch, ASilentWindowIsAskedAboutUntilDealtWith) {
    std::mutex mutex;
    std::vector<milliseconds> asked;
    std::atomic<bool> dealtWith{false};
    {
        DisplayWatch watch([&](milliseconds silentFor) {
            const std::lock_guard<std::mutex> lock(mutex);
            asked.push_back(silentFor);
            if (asked.size() < 3) return false;
            dealtWith = true;
            return true;
        });
        for (int i = 0; i < 3000 && !dealtWith; ++i) std::this_thread::sleep_for(milliseconds(10));
        ASSERT_TRUE(dealtWith);
        // A few more ticks: nothing more is asked.
        std::this_thread::sleep_for(DisplayWatch::kTick * 3);
    }
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_GE(asked[0], DisplayWatch::kFirstAsk);
    EXPECT_GE(asked[1], asked[0]);
    EXPECT_GE(asked[2], asked[1]);
}

TEST(DisplayWatch, NothingIsAskedOnceTheLoopHasEnded) {
    std::atomic<int> asked{0};
    DisplayWatch watch([&](milliseconds) {
        ++asked;
        return false;
    });
    watch.Ending(3, std::chrono::hours(1));
    std::this_thread::sleep_for(DisplayWatch::kFirstAsk + DisplayWatch::kTick * 3);
    EXPECT_EQ(asked, 0);
}

TEST(DisplayWatchDeathTest, ATeardownPastItsGraceEndsTheProcessWithTheRunsExitCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DisplayWatch watch([](milliseconds) { return true; });
            watch.Ending(7, milliseconds(0));
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // a toolkit waiting for its display
        },
        testing::ExitedWithCode(7), "");
}

}  // namespace
