#include "ui/form.h"

#include <utility>

#include "ui/application.h"

namespace ui {

Form::Form(Application& app, const FormDef& def)
    : Object(def.name), app_(app), def_(def), caption_(def.caption) {}

void Form::SetCaption(std::string cp1251) {
    if (caption_ == cp1251) return;
    caption_ = std::move(cp1251);
    if (Presentation* view = app_.View()) view->FormChanged(*this, nullptr);
}

template <class C, class Def>
C& Form::Add(const Def& def) {
    auto control = std::make_unique<C>(*this, def);
    C& added = *control;
    controls_.push_back(std::move(control));
    return added;
}

Label& Form::AddLabel(const LabelDef& def) { return Add<Label>(def); }

ProgressBar& Form::AddProgressBar(const ProgressBarDef& def) { return Add<ProgressBar>(def); }

Button& Form::AddButton(const ButtonDef& def) { return Add<Button>(def); }

void Form::Close() {
    closed_ = true;
    app_.FormClosed(*this);
}

void Form::HandleActivation() {
    // Only the first activation runs the job; switching back to the window,
    // restoring it or closing an error box over it must not start it again.
    if (activated_.exchange(true)) return;
    app_.RunHandler([this] {
        if (OnActivate) OnActivate();
    });
}

void Form::ControlChanged(Control& control) {
    if (Presentation* view = app_.View()) view->FormChanged(*this, &control);
}

}  // namespace ui
