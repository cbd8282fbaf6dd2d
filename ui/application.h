#pragma once
// The application object: reads the command line, picks the presentation, owns
// the forms, runs the message loop and shows the errors that escape handlers.
//
//   int main(int argc, char** argv) {
//       ui::Application app(argc, argv, kProgramInfo);
//       app.CreateForm<TForm1>();
//       return app.Run();
//   }
//
// Exit codes: 0 after a successful job; 1 after a failure (the main form could
// not be created, or a handler failed and the user then closed the window);
// 2 for an unknown command-line argument.
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/command_line.h"
#include "ui/form.h"
#include "ui/presentation.h"

namespace ui {

// What --help and --version print.
struct ProgramInfo {
    std::string name;          // "tariffupdate"
    std::string summary;       // what the program does, one or more lines
    std::string version;       // "1.0.0"
    std::string settingsHelp;  // where its settings come from
    // --print-defaults: the text to print, from the connection options of the
    // command line; it may throw (message on stderr, exit code 1). Unset: the
    // option is refused as unknown.
    std::function<std::string(const std::vector<std::string>& clientOptions)> printDefaults = {};
    std::string job = "update";  // what a new start after an interruption finishes
};

class Application {
public:
    // Handles --help, --version and --print-defaults (printed, exit code 0, no
    // form is created) and rejects an unknown argument (usage on stderr, exit
    // code 2); otherwise
    // starts the presentation: the desktop when a display is available, the
    // console otherwise or when MAINT_CONSOLE=1.
    Application(int argc, char** argv, ProgramInfo info);
    // For tests: shows the forms with the given presentation.
    Application(int argc, char** argv, ProgramInfo info,
                std::unique_ptr<Presentation> presentation);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates a form of class F (constructor F(Application&, args...)); the first
    // one is the main form. An error while creating the main form is shown in the
    // start-up error box and makes Run() end at once with exit code 1. Returns
    // null when no form was created.
    template <class F, class... Args>
    F* CreateForm(Args&&... args);

    // Shows the main form and processes messages until it closes; returns the
    // exit code.
    int Run();

    // The executable's file name without directory, cut at its first ".", first
    // character kept and the rest in lower case.
    const std::string& Title() const { return title_; }

    // The command line as parsed: the program's flags and the connection options.
    const CommandLine& Options() const { return commandLine_; }

    // The error box for an error that escaped a handler.
    void ShowException(const std::exception& error);
    // The message of the last error box (Windows-1251), empty when none was shown.
    const std::string& ShownError() const { return shownError_; }
    // False when the command line was handled (--help, a usage error): no job ran.
    bool JobStarted() const { return commandLineExit_ < 0; }

    // True while a handler runs (the window refuses to close meanwhile).
    bool Busy() const { return busy_; }
    Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    int ExitCode() const;

    // Runs an event handler: errors escaping it go to the error box.
    template <class Handler>
    void RunHandler(Handler&& handler);

    // What the program does when its run ends without a display (the desktop went
    // away): the summary, given the interruption's message when the job was
    // still running, else an empty one.
    void OnEndWithoutDisplay(std::function<void(const std::string& interruption)> report) {
        endWithoutDisplay_ = std::move(report);
    }
    // Ends the program at once: a running job counts as interrupted, the summary
    // is reported, and the exit code is the run's.
    [[noreturn]] void EndWithoutDisplay();

    // Used by the forms.
    Presentation* View() const { return presentation_.get(); }
    void FormClosed(Form& form);

private:
    void AdoptForm(std::unique_ptr<Form> form);
    void ShowStartupException(const std::exception* error);
    void BeginHandler();
    void EndHandler(const std::exception* error, bool failed);
    void EndInterrupted(const std::exception* error);
    // The job failed as interrupted; its line is written the first time. False when
    // it was already.
    bool MarkInterrupted();

    std::string exePath_;
    std::string title_;
    CommandLine commandLine_;
    std::string shownError_;
    std::unique_ptr<Presentation> presentation_;
    std::vector<std::unique_ptr<Form>> forms_;
    int commandLineExit_ = -1;  // >= 0: the command line was handled, end with it
    bool startupFailed_ = false;
    bool jobFailed_ = false;
    bool interrupted_ = false;  // its line is written once
    bool busy_ = false;
    int handlerDepth_ = 0;
    std::function<void(const std::string&)> endWithoutDisplay_;
};

template <class F, class... Args>
F* Application::CreateForm(Args&&... args) {
    if (commandLineExit_ >= 0 || startupFailed_) return nullptr;
    try {
        auto form = std::make_unique<F>(*this, std::forward<Args>(args)...);
        F* created = form.get();
        AdoptForm(std::move(form));
        return created;
    } catch (const std::exception& error) {
        if (!forms_.empty()) throw;  // only the main form's creation ends the program
        ShowStartupException(&error);
    } catch (...) {
        if (!forms_.empty()) throw;
        ShowStartupException(nullptr);
    }
    return nullptr;
}

template <class Handler>
void Application::RunHandler(Handler&& handler) {
    BeginHandler();
    try {
        handler();
    } catch (const std::exception& error) {
        EndHandler(&error, true);
        return;
    } catch (...) {
        EndHandler(nullptr, true);
        return;
    }
    EndHandler(nullptr, false);
}

}  // namespace ui
