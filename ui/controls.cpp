/*
 * Holds each control's state and hands every change to the owning form through Changed, which
 * calls the form's ControlChanged. Setters that compare first stay silent when nothing changes.
 * Progress bars keep min no greater than max and the position within both, at construction and
 * after SetMax.
 */
#include "ui/controls.h"

#include <algorithm>
#include <utility>

#include "ui/form.h"

namespace ui {

Control::Control(Form& owner, std::string name, bool visible, bool enabled)
    : Object(std::move(name)), owner_(owner), visible_(visible), enabled_(enabled) {}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

void Control::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

// The control keeps a reference to its form, so the form must outlive it.
void Control::Changed() { owner_.ControlChanged(*this); }

Label::Label(Form& owner, const LabelDef& def)
    : Control(owner, def.name, def.visible), def_(def), caption_(def.caption) {}

void Label::SetCaption(std::string cp1251) {
    if (caption_ == cp1251) return;
    caption_ = std::move(cp1251);
    Changed();
}

// A definition with max below min is raised to min: min 10 and max 5 give a bar of 10..10 whose
// position is 10. The position's clamp relies on min_ and max_ being declared, and so set, before
// position_.
ProgressBar::ProgressBar(Form& owner, const ProgressBarDef& def)
    : Control(owner, def.name, def.visible),
      def_(def),
      min_(def.min),
      max_(std::max(def.min, def.max)),
      step_(def.step),
      position_(std::clamp(def.position, min_, max_)) {}

// Lowering max below min drags min down with it: with min 0 and position 40, SetMax(-5) leaves
// min, max and position at -5. The form is told even when nothing changed.
void ProgressBar::SetMax(int max) {
    max_ = max;
    min_ = std::min(min_, max_);
    position_ = std::clamp(position_, min_, max_);
    Changed();
}

void ProgressBar::SetPosition(int position) {
    // Setting the same position again still reaches the presentation: a job that
    // sets its bar after every row keeps the window answering the desktop.
    position_ = std::clamp(position, min_, max_);
    Changed();
}

Button::Button(Form& owner, const ButtonDef& def)
    : Control(owner, def.name, def.visible, def.enabled),
      def_(def),
      caption_(def.caption) {}

void Button::SetCaption(std::string cp1251) {
    if (caption_ == cp1251) return;
    caption_ = std::move(cp1251);
    Changed();
}

void Button::Click() {
    if (OnClick) OnClick(*this);
}

}  // namespace ui
