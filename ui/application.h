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
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

    // True while a handler runs (the window refuses to close meanwhile); read
    // from any thread.
    bool Busy() const { return busy_; }
    Form* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    int ExitCode() const;

    // Runs an event handler as the presentation runs jobs (on the desktop, on a
    // thread of its own): errors escaping it go to the error box. Ignored while
    // another handler runs.
    template <class Handler>
    void RunHandler(Handler&& handler) {
        RunJob(std::function<void()>(std::forward<Handler>(handler)));
    }

    // What the program does when its run ends without a display (the desktop went
    // away or stopped answering): the summary. The job has unwound by then; the
    // argument, kept for the programs, is empty.
    void OnEndWithoutDisplay(std::function<void(const std::string& interruption)> report) {
        endWithoutDisplay_ = std::move(report);
    }
    // The display went away (Qt says so on the window's thread, and ends the
    // process when this returns, so it never does): a running job is interrupted
    // and ends the program with its summary once it has unwound; with no job
    // running the summary is reported now and the program ends with the run's
    // exit code.
    [[noreturn]] void EndWithoutDisplay();
    // The window has not answered for this long (its display stopped answering:
    // a stalled ssh -X, a hung X server). From a thread watching the window.
    // Past a limit the display is given up: a running job goes on and ends the
    // program when done; a job not yet started starts without the window; with
    // neither the program ends now. True once it was given up.
    bool DisplaySilent(std::chrono::milliseconds silentFor);

    // Used by the forms.
    Presentation* View() const { return presentation_.get(); }
    void FormClosed(Form& form);

private:
    void AdoptForm(std::unique_ptr<Form> form);
    void ShowStartupException(const std::exception* error);
    void RunJob(std::function<void()> handler);
    // On the job's thread: the handler and what follows it.
    void RunJobHere(const std::function<void()>& handler);
    void EndHandler(const std::exception* error, bool failed);
    void EndInterrupted(const std::exception* error);
    // The job failed as interrupted; its line is written the first time. False when
    // it was already.
    bool MarkInterrupted();
    // The loop ends once no job runs.
    void RequestQuit();
    void GiveUpDisplay();
    // Writes the summary and ends the process with the run's exit code. Only the
    // first to end the run does (the loop's end is another): false for the others.
    bool EndHere();

    std::string exePath_;
    std::string title_;
    CommandLine commandLine_;
    std::string shownError_;
    std::unique_ptr<Presentation> presentation_;
    std::vector<std::unique_ptr<Form>> forms_;
    int commandLineExit_ = -1;  // >= 0: the command line was handled, end with it
    bool startupFailed_ = false;
    bool jobFailed_ = false;     // written by the job, read once it has ended
    bool interrupted_ = false;   // its line is written once
    std::atomic<bool> busy_{false};
    // Who ends the run: the job, the window's thread or the watch of the window.
    std::mutex endMutex_;
    bool jobRunning_ = false;
    bool displayGivenUp_ = false;
    bool quitRequested_ = false;
    std::atomic<bool> endClaimed_{false};  // the summary is written once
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

}  // namespace ui
