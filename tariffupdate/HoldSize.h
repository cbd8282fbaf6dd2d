#pragma once
// How many codes of the list the merge takes in its next hold of the tables. The
// application waits for at most one hold, and a hold lasts as long as its 2019 copy
// and its codes' statements take, which grows with the rows per code: a table of a
// million rows holds a hundred for each listed code. So the holds start small and
// follow how long each one took: one that outlasted the aim makes the next smaller,
// one well within it the next larger, up to the most a hold ever takes.
#include <chrono>
#include <cstddef>

namespace tariffupdate {

class HoldSize {
public:
    static constexpr std::size_t kMost = 200;
    static constexpr std::size_t kFirst = 50;
    static constexpr std::chrono::milliseconds kAim{100};

    std::size_t Codes() const { return codes_; }
    // A hold of Codes() codes took this long, from its tables taken to given back.
    void Took(std::chrono::steady_clock::duration held);

private:
    std::size_t codes_ = kFirst;
};

}  // namespace tariffupdate
