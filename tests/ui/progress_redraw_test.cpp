// When the console's progress line is redrawn: a changed label or database at once,
// a moving bar at most every 100 ms, and what was held back before the line ends.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ui/progress_redraw.h"

namespace {

using ui::ProgressRedraw;
using std::chrono::milliseconds;

// One step fed to the tracker, checked both for whether it is drawn and for what is held back
// after it.
struct Change {
    int atMs;           // since the first change
    const char* text;   // the whole line
    const char* shape;  // the line without the bar's position
    bool drawn;         // drawn at once
    const char* heldBack;  // what is held back afterwards
};

struct Case {
    const char* name;
    std::vector<Change> changes;
};

// The changes of a case go in order to one ProgressRedraw. In the bar case, the steps at 10 and 50
// ms keep the shape and move only the bar, so they are held back. At 100 ms the interval since the
// draw at 0 has passed, so the line is drawn and nothing stays held. A change of shape, such as
// OtherTextAtOnce's new database or new total, is drawn even 1 ms later.
const Case kCases[] = {
    {"FirstLineAtOnce", {{0, "baza  1  0/100", "baza  1  */100", true, ""}}},
    {"BarWithinTheIntervalHeldBackThenDrawn",
     {{0, "baza  1  0/100", "baza  1  */100", true, ""},
      {10, "baza  1  1/100", "baza  1  */100", false, "baza  1  1/100"},
      {50, "baza  1  2/100", "baza  1  */100", false, "baza  1  2/100"},
      {100, "baza  1  3/100", "baza  1  */100", true, ""}}},
    {"SameTextNeverRedrawn",
     {{0, "baza  1  5/100", "baza  1  */100", true, ""}, {500, "baza  1  5/100", "baza  1  */100", false, ""}}},
    {"BackToTheDrawnTextForgetsTheHeldBack",
     {{0, "baza  1  5/100", "baza  1  */100", true, ""},
      {10, "baza  1  6/100", "baza  1  */100", false, "baza  1  6/100"},
      {20, "baza  1  5/100", "baza  1  */100", false, ""}}},
    {"OtherTextAtOnce",
     {{0, "baza  1  9835/9835", "baza  1  */9835", true, ""},
      {1, "baza1  2  9835/9835", "baza1  2  */9835", true, ""},
      {2, "baza1  2  10/9835", "baza1  2  */9835", false, "baza1  2  10/9835"},
      {3, "baza1  2  10/20", "baza1  2  */20", true, ""}}},
};

class Redraw : public ::testing::TestWithParam<Case> {};

TEST_P(Redraw, DrawsChangedTextAtOnceAndABarAtMostEveryInterval) {
    ProgressRedraw redraw;
    const ProgressRedraw::Clock::time_point start{};
    for (const Change& change : GetParam().changes) {
        SCOPED_TRACE(change.atMs);
        // Every step is set an hour past the clock's zero point, which keeps the times well away
        // from a default time_point.
        const auto now = start + milliseconds(change.atMs) + std::chrono::hours(1);
        const bool wanted = redraw.Wanted(change.text, change.shape, now);
        EXPECT_EQ(wanted, change.drawn);
        // Drawn is reported only when Wanted agreed, as the program does after writing the line.
        if (wanted) redraw.Drawn(change.text, change.shape, now);
        EXPECT_EQ(redraw.HeldBack(), change.heldBack);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Redraw, ::testing::ValuesIn(kCases),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(Redraw, AFinishedLineStartsAfresh) {
    ProgressRedraw redraw;
    const auto now = ProgressRedraw::Clock::now();
    ASSERT_TRUE(redraw.Wanted("a  0/5", "a  */5", now));
    redraw.Drawn("a  0/5", "a  */5", now);
    // Same instant and same shape, with only the bar moved, so the line is held back.
    EXPECT_FALSE(redraw.Wanted("a  1/5", "a  */5", now));
    // Finished forgets the drawn line, so the next line is drawn at once even within the interval.
    redraw.Finished();
    EXPECT_EQ(redraw.HeldBack(), "");
    EXPECT_TRUE(redraw.Wanted("a  1/5", "a  */5", now));
}

}  // namespace
