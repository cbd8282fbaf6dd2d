#include "tariffupdate/HoldSize.h"

#include <algorithm>

namespace tariffupdate {

void HoldSize::TookToTake(std::chrono::steady_clock::duration taking) {
    roundTrip_ = roundTrip_ ? std::min(*roundTrip_, taking) : taking;
}

void HoldSize::Took(std::chrono::steady_clock::duration held) {
    using std::chrono::microseconds;
    const auto heldFor = std::max<microseconds::rep>(std::chrono::duration_cast<microseconds>(held).count(), 1);
    const auto aim = std::chrono::duration_cast<microseconds>(kAim + 2 * roundTrip_.value_or(held.zero())).count();
    // In proportion, but at most four times smaller or twice larger at a step: one
    // hold slowed by something else (a busy disk, the application's own statement)
    // does not throw the size far off.
    const auto scaled = static_cast<std::size_t>(static_cast<double>(codes_) * static_cast<double>(aim) /
                                                 static_cast<double>(heldFor));
    const std::size_t lowest = std::max<std::size_t>(codes_ / 4, 1);
    codes_ = std::clamp(scaled, lowest, std::min(codes_ * 2, kMost));
}

}  // namespace tariffupdate
