// How the merge sizes its holds of the tables from how long the last one took.
#include "tariffupdate/HoldSize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tariffupdate::HoldSize;

struct SizingCase {
    const char* name;
    std::vector<std::chrono::milliseconds> took;  // one hold after another
    std::size_t codes;                             // the size of the hold after them
};

class HoldSizing : public testing::TestWithParam<SizingCase> {};

TEST_P(HoldSizing, FollowsHowLongTheHoldsTook) {
    HoldSize size;
    for (const auto held : GetParam().took) size.Took(held);
    EXPECT_EQ(size.Codes(), GetParam().codes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldSizing,
    testing::Values(SizingCase{"StartsAtFifty", {}, 50},
                    // Quick holds (a small table) grow twice at a step, to the most.
                    SizingCase{"QuickHoldsGrowToTheMost", {10ms, 10ms, 10ms}, 200},
                    SizingCase{"NeverPastTheMost", {1ms, 1ms, 1ms, 1ms, 1ms}, 200},
                    // A hold at the aim keeps its size.
                    SizingCase{"AtTheAimStays", {100ms}, 50},
                    // A long hold (many rows to each code) makes the next smaller in
                    // proportion, at most four times at a step.
                    SizingCase{"TwiceTheAimHalves", {200ms}, 25},
                    SizingCase{"AStallShrinksFourTimesAtMost", {5000ms}, 12},
                    SizingCase{"LongHoldsGoDownToOneCode", {5000ms, 5000ms, 5000ms, 5000ms}, 1},
                    SizingCase{"OneCodeStaysWhenSlow", {5000ms, 5000ms, 5000ms, 5000ms, 5000ms}, 1},
                    // A hold that took no measurable time grows it as a quick one.
                    SizingCase{"NoTimeAtAll", {0ms}, 100},
                    // After a slow stretch, quick holds bring it back up.
                    SizingCase{"RecoversAfterASlowStretch", {400ms, 10ms, 10ms, 10ms}, 96}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
