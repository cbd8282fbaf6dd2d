#pragma once
// A window: its definition, its controls and its events. A program's window class
// derives from Form, creates its controls from constant definitions in its
// constructor and sets the handlers:
//
//   class TForm1 : public ui::Form {
//   public:
//       explicit TForm1(ui::Application& app) : Form(app, kForm1),
//           Label1(AddLabel(kLabel1)), bar(AddProgressBar(kBar)) {
//           OnActivate = [this] { FormActivate(); };
//       }
//       ...
//   };
//
// The form knows nothing of widgets; the application's presentation shows it.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/definitions.h"

namespace ui {

class Application;

class Form : public Object {
public:
    Form(Application& app, const FormDef& def);
    // Inline, so that the class has no key function: the desktop module, which
    // takes no symbol from the program, builds the type information it needs.
    ~Form() override = default;

    Application& App() const { return app_; }
    const FormDef& Definition() const { return def_; }
    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string cp1251);

    Label& AddLabel(const LabelDef& def);
    ProgressBar& AddProgressBar(const ProgressBarDef& def);
    Button& AddButton(const ButtonDef& def);
    const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }

    // Closing the main form asks the message loop to end (once the job has
    // ended, when it is the job that closes it) and returns at once; the form and
    // its members live on until the application is destroyed.
    void Close();
    bool Closed() const { return closed_; }

    // Fired once, on the window's first activation; the whole job of a program
    // runs inside it, on a thread of its own under the desktop (the window is
    // drawn meanwhile from copies of the form's state). An error escaping it is
    // shown by the application.
    std::function<void()> OnActivate;

    // What the console's progress line names besides the controls (for
    // instance the database being worked on), asked each time the line is
    // drawn; Windows-1251. The window shows only its controls.
    std::function<std::string()> StatusText;

    // Called by the presentation on every activation of the window (from any
    // thread); only the first one fires OnActivate.
    void HandleActivation();
    bool Activated() const { return activated_; }

    // Called by the controls: the presentation shows the change at once.
    void ControlChanged(Control& control);

private:
    template <class C, class Def>
    C& Add(const Def& def);

    Application& app_;
    FormDef def_;
    std::string caption_;
    std::vector<std::unique_ptr<Control>> controls_;
    std::atomic<bool> activated_{false};
    std::atomic<bool> closed_{false};
};

}  // namespace ui
