#pragma once
// A passing text shown in a caption (a label's, a window's) in place of what it
// says, which is put back once the text passes: a run's wait for the server is
// shown in the window and on the progress line while it lasts, and the window is
// as before when the answer comes.
#include <string>
#include <utility>

namespace ui {

template <class Captioned>  // Label or Form: Caption() and SetCaption(std::string)
class PassingCaption {
public:
    // prefix: what stays before the passing text ("Alter Norvel - "); empty: the
    // text stands alone.
    explicit PassingCaption(Captioned& target, std::string prefix = {})
        : target_(target), prefix_(std::move(prefix)) {}

    // Shows the text; "" puts the caption back.
    void Show(const std::string& text) {
        if (text.empty()) {
            if (shown_) target_.SetCaption(std::move(kept_));
            shown_ = false;
            return;
        }
        if (!shown_) kept_ = target_.Caption();
        shown_ = true;
        target_.SetCaption(prefix_ + text);
    }

private:
    Captioned& target_;
    std::string prefix_;
    std::string kept_;
    bool shown_ = false;
};

}  // namespace ui
