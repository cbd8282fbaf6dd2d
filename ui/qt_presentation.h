#pragma once
// The desktop presentation: the main form as a Qt window, the error boxes as
// message boxes. It owns the QApplication, so it is created before any form.
//
// The job runs on a thread of its own and never waits for the window: what it
// changes is copied and shown by the window's thread when that thread gets to it
// (only the latest copy is kept), and a window whose display stops answering
// holds up nothing but itself. A watch on a third thread notices such a window
// and has the program give its display up (Application::DisplaySilent).
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ui/form_state.h"
#include "ui/presentation.h"

class QApplication;
class QMessageBox;

namespace ui {

class DesktopHost;
class DisplayWatch;
class QtFormWindow;

class QtPresentation : public Presentation {
public:
    // platform: the toolkit's platform ("xcb"); null or empty for its own choice.
    // host: where the window's events go; it outlives the presentation.
    QtPresentation(const char* argv0, const char* platform, DesktopHost& host);
    ~QtPresentation() override;

    void ShowForm(Form& form) override;
    void FormChanged(Form& form, Control* control) override;
    void RunJob(std::function<void()> job) override;
    void RunLoop() override;
    void RunEnded(int exitCode) override;
    void Quit() override;
    void JobEnded() override {}
    void ShowError(const std::string& title, const std::string& message) override;
    void ShowStartupError(const std::string& text) override;
    void ForgetForms() override;

    // The main form's window while it is shown, else null.
    QtFormWindow* MainWindow() const { return window_.get(); }

    // What is left once the summary is out (closing the window, taking the
    // toolkit down) may wait this long for the display.
    static constexpr std::chrono::milliseconds kTeardownGrace{5000};

private:
    bool OnWindowThread() const;
    void Show(const FormState& state);
    void ShowPending();
    void JoinJob();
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
    // The latest state the job gave that the window has not shown yet.
    std::mutex pendingMutex_;
    std::optional<FormState> pending_;
    std::mutex jobMutex_;
    std::thread job_;
    int exitCode_ = 1;
    std::unique_ptr<DisplayWatch> watch_;  // destroyed last: it bounds the rest of the teardown
};

}  // namespace ui
