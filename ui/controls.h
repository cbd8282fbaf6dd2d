#pragma once
// The controls a form holds: a label, a progress bar and a push button. They are
// plain objects holding their state, changed by the job; every change is handed
// to the form, whose presentation shows it (the console at once, the desktop's
// window from a copy on its own thread).
#include <functional>
#include <string>
#include <utility>

#include "ui/definitions.h"

namespace ui {

class Form;

// The common base of forms and controls, and the "sender" of event handlers.
class Object {
public:
    explicit Object(std::string name) : name_(std::move(name)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& Name() const { return name_; }

private:
    std::string name_;
};

class Control : public Object {
public:
    Control(Form& owner, std::string name, bool visible, bool enabled = true);

    Form& Owner() const { return owner_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

protected:
    void Changed();

private:
    Form& owner_;
    bool visible_;
    bool enabled_;
};

class Label : public Control {
public:
    Label(Form& owner, const LabelDef& def);

    const LabelDef& Definition() const { return def_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string cp1251);

private:
    LabelDef def_;
    std::string caption_;
};

class ProgressBar : public Control {
public:
    ProgressBar(Form& owner, const ProgressBarDef& def);

    const ProgressBarDef& Definition() const { return def_; }
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Step() const { return step_; }
    int Position() const { return position_; }
    void SetMax(int max);
    void SetStep(int step) { step_ = step; }
    // The position is kept within Min..Max, as the desktop's progress bar does.
    void SetPosition(int position);
    void StepIt() { SetPosition(position_ + step_); }

private:
    ProgressBarDef def_;
    int min_;
    int max_;
    int step_;
    int position_;
};

class Button : public Control {
public:
    Button(Form& owner, const ButtonDef& def);

    const ButtonDef& Definition() const { return def_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string cp1251);

    // The click action runs the handler with this button as sender, whether or
    // not the button is visible or enabled: programs use hidden buttons to carry
    // their job handlers and invoke them themselves.
    void Click();

    std::function<void(Object& sender)> OnClick;

private:
    ButtonDef def_;
    std::string caption_;
};

}  // namespace ui
