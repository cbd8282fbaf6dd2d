#pragma once
// When the console's progress line is redrawn. Over a slow link every redraw costs:
// a bar stepped once per code would send its line thousands of times. A line whose
// text changed otherwise (a caption, a label, the database) is drawn at once; one
// where only a bar's position moved, at most every kInterval. What was held back is
// drawn before the line is finished, so the final state is always shown.
#include <chrono>
#include <string>

namespace ui {

class ProgressRedraw {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kInterval{100};

    // The line now reads `text`; `shape` is that text without the bars' positions.
    // True: draw it now (then call Drawn). False: nothing new, or held back.
    bool Wanted(const std::string& text, const std::string& shape, Clock::time_point now);
    void Drawn(const std::string& text, const std::string& shape, Clock::time_point now);
    // The text held back since the last drawing; empty when there is none.
    const std::string& HeldBack() const { return heldBack_; }
    void Finished();  // the line ended: the next one is drawn at once

private:
    std::string drawn_;
    std::string drawnShape_;
    Clock::time_point drawnAt_{};
    std::string heldBack_;
};

}  // namespace ui
