// How the merge sizes its holds of the tables from how long the last one took.
#include "tariffupdate/HoldSize.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tariffupdate::HoldSize;

struct SizingCase {
    const char* name;
    std::vector<std::chrono::milliseconds> took;  // one hold after another
    std::size_t codes;                             // the size of the hold after them
    std::vector<std::chrono::milliseconds> taking = {0ms};  // taking the tables, hold by hold (the last repeats)
};

class HoldSizing : public testing::TestWithParam<SizingCase> {};

TEST_P(HoldSizing, FollowsHowLongTheHoldsTook) {
    HoldSize size;
    const auto& taking = GetParam().taking;
    for (std::size_t hold = 0; hold < GetParam().took.size(); ++hold) {
        size.TookToTake(taking.at(std::min(hold, taking.size() - 1)));
        size.Took(GetParam().took[hold]);
    }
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
                    SizingCase{"RecoversAfterASlowStretch", {400ms, 10ms, 10ms, 10ms}, 96},
                    // 30 ms away a hold lasts two round trips more: 160 ms is within the aim.
                    SizingCase{"FarLinkAimsTwoRoundTripsLonger", {160ms}, 50, {30ms}},
                    SizingCase{"FarLinkStillShrinksLongHolds", {320ms}, 25, {30ms}},
                    // Taking the tables once waited for the application: the quickest
                    // take is the round trip, not that wait.
                    SizingCase{"AWaitToTakeIsNoRoundTrip", {100ms, 200ms}, 25, {0ms, 2000ms}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
