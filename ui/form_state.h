#pragma once
// What a form's window shows, copied on the thread that changes the form: the
// desktop's window is drawn on its own thread from such a copy, never from the
// form the job is changing. Inline: the desktop module takes nothing from the
// program by name.
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/form.h"

namespace ui {

struct ControlState {
    std::string caption;  // a label's or a button's, Windows-1251
    int min = 0;          // a bar's
    int max = 0;
    int position = 0;
    bool enabled = true;
    bool visible = true;
};

struct FormState {
    std::string caption;
    std::vector<ControlState> controls;  // in the order of Form::Controls()
};

inline FormState StateOf(const Form& form) {
    FormState state{form.Caption(), {}};
    state.controls.reserve(form.Controls().size());
    for (const auto& control : form.Controls()) {
        ControlState shown;
        shown.enabled = control->Enabled();
        shown.visible = control->Visible();
        if (const auto* label = dynamic_cast<const Label*>(control.get())) {
            shown.caption = label->Caption();
        } else if (const auto* bar = dynamic_cast<const ProgressBar*>(control.get())) {
            shown.min = bar->Min();
            shown.max = bar->Max();
            shown.position = bar->Position();
        } else if (const auto* button = dynamic_cast<const Button*>(control.get())) {
            shown.caption = button->Caption();
        }
        state.controls.push_back(std::move(shown));
    }
    return state;
}

}  // namespace ui
