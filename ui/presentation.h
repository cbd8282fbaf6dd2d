#pragma once
// How forms are shown: on the desktop (Qt widgets) or on the console. The forms,
// controls and handlers are the same for both; a presentation only shows them and
// reports the window's activations and close requests back to the form.
#include <functional>
#include <string>

namespace ui {

class Control;
class Form;

class Presentation {
public:
    virtual ~Presentation() = default;

    // Shows the main form. The first activation the presentation reports with
    // Form::HandleActivation runs the job.
    virtual void ShowForm(Form& form) = 0;
    // A control or the caption changed; show it now, also during a long job.
    // Called on the job's thread.
    virtual void FormChanged(Form& form, Control* control) = 0;
    // Runs a job handler: here, or on a thread of its own (the desktop's, whose
    // window must go on answering whatever the job does, and whose job must go
    // on whatever the display does). Jobs never overlap.
    virtual void RunJob(std::function<void()> job) { job(); }
    // Processes messages until Quit(); a job still running has ended when it returns.
    virtual void RunLoop() = 0;
    // The loop has ended for good: the program writes its summary and ends with
    // this exit code.
    virtual void RunEnded(int /*exitCode*/) {}
    // Posts the end of the loop and returns at once; from any thread.
    virtual void Quit() = 0;
    // A job handler ended, successfully or not.
    virtual void JobEnded() = 0;
    // The error box: a modal message titled with the program's title. Texts are
    // Windows-1251. From the job's thread the desktop shows it on its own and
    // returns at once.
    virtual void ShowError(const std::string& title, const std::string& message) = 0;
    // The box for an error while the main form is created.
    virtual void ShowStartupError(const std::string& text) = 0;
    // Releases everything shown; the forms are about to be destroyed.
    virtual void ForgetForms() = 0;
};

}  // namespace ui
