#pragma once
// The desktop presentation: the main form as a Qt window, the error boxes as
// message boxes. It owns the QApplication, so it is created before any form.
#include <chrono>
#include <memory>
#include <string>

#include "ui/presentation.h"

class QApplication;
class QMessageBox;

namespace ui {

class DesktopHost;
class QtFormWindow;

class QtPresentation : public Presentation {
public:
    // platform: the toolkit's platform ("xcb"); null or empty for its own choice.
    // host: where the window's events go; it outlives the presentation.
    QtPresentation(const char* argv0, const char* platform, DesktopHost& host);
    ~QtPresentation() override;

    void ShowForm(Form& form) override;
    void FormChanged(Form& form, Control* control) override;
    void RunLoop() override;
    void Quit() override;
    void JobEnded() override {}
    void ShowError(const std::string& title, const std::string& message) override;
    void ShowStartupError(const std::string& text) override;
    void ForgetForms() override;

    // The main form's window while it is shown, else null.
    QtFormWindow* MainWindow() const { return window_.get(); }

private:
    // Until the user closes it, or a signal asks the program to end.
    void ShowUntilClosedOrInterrupted(QMessageBox& box);

    // The toolkit's command line: the program's name, then "-platform name".
    DesktopHost& host_;
    std::string argv0_;
    std::string platform_;
    std::string platformOption_ = "-platform";
    int argc_ = 0;
    char* argv_[4] = {};
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QtFormWindow> window_;
    // During a job the window answers the desktop and paints its bars at most
    // this often: a pass of the event loop or a painted bar costs more than most
    // of the job's steps.
    static constexpr std::chrono::milliseconds kAnswerInterval{30};
    std::chrono::steady_clock::time_point lastAnswered_{};
};

}  // namespace ui
