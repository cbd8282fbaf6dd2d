#pragma once
// How many codes of the list the merge takes in its next hold of the tables. The
// application waits for at most one hold, and a hold lasts as long as its 2019 copy
// and its codes' statements take, which grows with the rows per code: a table of a
// million rows holds a hundred for each listed code. So the holds start small and
// follow how long each one took: one that outlasted the aim makes the next smaller,
// one well within it the next larger, up to the most a hold ever takes.
//
// A hold also lasts two round trips however few its codes (its statements go out
// once the tables are granted, and each code's writes once its lookup is answered):
// the aim is that much longer on a far link, so that a server 30 ms away does not
// get holds of a few codes, each costing two round trips, and a run many times as long.
#include <chrono>
#include <cstddef>
#include <optional>

namespace tariffupdate {

class HoldSize {
public:
    static constexpr std::size_t kMost = 200;
    static constexpr std::size_t kFirst = 50;
    static constexpr std::chrono::milliseconds kAim{100};

    std::size_t Codes() const { return codes_; }
    // Taking the tables took this long: a round trip, and any wait for another
    // connection; the quickest take is the round trip.
    void TookToTake(std::chrono::steady_clock::duration taking);
    // A hold of Codes() codes took this long, from its tables granted to given back.
    void Took(std::chrono::steady_clock::duration held);

private:
    std::size_t codes_ = kFirst;
    std::optional<std::chrono::steady_clock::duration> roundTrip_;
};

}  // namespace tariffupdate
