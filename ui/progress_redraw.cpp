/*
 * Decides whether the console's progress line is redrawn now or held back, by comparing its text
 * and its shape with what was last drawn and when.
 */
#include "ui/progress_redraw.h"

namespace ui {

bool ProgressRedraw::Wanted(const std::string& text, const std::string& shape, Clock::time_point now) {
    if (text == drawn_) {  // a bar set to the same position again, or moved back
        heldBack_.clear();
        return false;
    }
    // Only a change of bar positions is held back: drawn at 0 ms with the same shape, a text at 50
    // ms is held and one at 120 ms is drawn.
    if (!drawn_.empty() && shape == drawnShape_ && now - drawnAt_ < kInterval) {
        heldBack_ = text;
        return false;
    }
    return true;
}

void ProgressRedraw::Drawn(const std::string& text, const std::string& shape, Clock::time_point now) {
    drawn_ = text;
    drawnShape_ = shape;
    drawnAt_ = now;
    heldBack_.clear();
}

void ProgressRedraw::Finished() {
    drawn_.clear();
    drawnShape_.clear();
    heldBack_.clear();
}

}  // namespace ui
