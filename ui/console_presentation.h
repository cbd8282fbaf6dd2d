#pragma once
// The console presentation, for a machine with no display: the window is a
// progress line on the terminal and the error boxes are lines on stderr. Nothing
// ever goes to stdout, so the programs stay quiet in scripts.
#include <string>

#include "ui/presentation.h"
#include "ui/progress_redraw.h"

namespace ui {

class ConsolePresentation : public Presentation {
public:
    // The descriptors the user answers on and the messages go to.
    explicit ConsolePresentation(int inputFd = 0, int errorFd = 2);
    ~ConsolePresentation() override;

    void ShowForm(Form& form) override;
    void FormChanged(Form& form, Control* control) override;
    void RunLoop() override;
    void Quit() override { quitRequested_ = true; }
    void JobEnded() override { FinishLine(); }
    void ShowError(const std::string& title, const std::string& message) override;
    void ShowStartupError(const std::string& text) override;
    void ForgetForms() override;

private:
    void DrawProgress();
    void DrawLine(const std::string& text);
    void FinishLine();
    void WaitForUserToClose();
    void Write(const std::string& text) const;

    int inputFd_;
    int errorFd_;
    bool progressShown_;  // progress is drawn only on a terminal
    Form* form_ = nullptr;
    bool quitRequested_ = false;
    std::string line_;  // the progress line as last drawn, empty when none is open
    ProgressRedraw redraw_;
};

}  // namespace ui
