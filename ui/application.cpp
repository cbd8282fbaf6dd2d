#include "ui/application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

#include "rtl/exception.h"
#include "rtl/interruption.h"
#include "ui/argument_secrets.h"
#include "ui/command_line.h"
#include "ui/error_text.h"
#include "ui/interrupt.h"
#include "ui/presentation_choice.h"

namespace ui {
namespace {

// The running executable's own file, as the title and the start-up error box
// name it; a link to it is followed to the real file.
std::string ExecutablePath(const char* argv0) {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length > 0 && static_cast<std::size_t>(length) < path.size()) {
        path.resize(static_cast<std::size_t>(length));
        return path;
    }
    return argv0 != nullptr ? argv0 : "";
}

// Messages are Windows-1251, whatever the error's class.
std::string MessageOf(const std::exception& error) { return rtl::messageOf(error); }

int PrintDefaults(const CommandLine& commandLine, const ProgramInfo& info) {
    if (!info.printDefaults) {
        std::fputs(UsageText(info, "unknown argument '--print-defaults'").c_str(), stderr);
        return 2;
    }
    try {
        std::fputs(info.printDefaults(commandLine.clientOptions).c_str(), stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", info.name.c_str(), MessageOf(error).c_str());
        return 1;
    }
}

// --help, --version, --print-defaults and usage errors end the program before
// any form exists.
int HandleCommandLine(const CommandLine& commandLine, const ProgramInfo& info) {
    switch (commandLine.action) {
        case CommandLineAction::RunJob:
            return -1;
        case CommandLineAction::Help:
            std::fputs(HelpText(info).c_str(), stdout);
            return 0;
        case CommandLineAction::Version:
            std::fputs(VersionText(info).c_str(), stdout);
            return 0;
        case CommandLineAction::PrintDefaults:
            return PrintDefaults(commandLine, info);
        case CommandLineAction::Invalid:
            break;
    }
    std::fputs(UsageText(info, commandLine.badArgument).c_str(), stderr);
    return 2;
}


// How long a window may not answer before its display is given up: as long as
// the display is given to answer at the start; after a signal, which asks for an
// end at once, a moment.
constexpr std::chrono::milliseconds kSilenceLimit{5000};
constexpr std::chrono::milliseconds kSilenceLimitInterrupted{1000};

// Another thread is ending the process.
[[noreturn]] void WaitForTheEnd() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

Application::Application(int argc, char** argv, ProgramInfo info)
    : Application(argc, argv, std::move(info), nullptr) {}

Application::Application(int argc, char** argv, ProgramInfo info,
                         std::unique_ptr<Presentation> presentation)
    : exePath_(ExecutablePath(argc > 0 ? argv[0] : nullptr)), title_(ProgramTitle(exePath_)) {
    const GivenArguments given = ProgramArguments(argc, argv);
    commandLine_ = ParseCommandLine(given.arguments);
    if (given.fromArgv) HideSecrets(argc, argv, commandLine_);
    commandLineExit_ = HandleCommandLine(commandLine_, info);
    if (commandLineExit_ >= 0) return;
    if (presentation) {
        presentation_ = std::move(presentation);
        return;
    }
    InstallInterruptHandlers(title_, info.job);
    presentation_ =
        MakePresentation(ChoosePresentation(std::getenv), argc > 0 ? argv[0] : "", std::getenv);
    ForgetKeptArguments();
}

Application::~Application() {
    // The views refer to the forms' controls: release them first. The forms'
    // members (database connections) close as the forms are destroyed.
    if (presentation_) presentation_->ForgetForms();
    forms_.clear();
    presentation_.reset();
}

int Application::Run() {
    if (commandLineExit_ >= 0) return commandLineExit_;
    Form* main = MainForm();
    if (!startupFailed_ && main != nullptr) {
        presentation_->ShowForm(*main);
        presentation_->RunLoop();
        // The job or the watch of a silent window may be ending the run already.
        if (endClaimed_.exchange(true)) WaitForTheEnd();
        presentation_->RunEnded(ExitCode());
    }
    return ExitCode();
}

int Application::ExitCode() const {
    if (commandLineExit_ >= 0) return commandLineExit_;
    return startupFailed_ || jobFailed_ ? 1 : 0;
}

void Application::ShowException(const std::exception& error) {
    jobFailed_ = true;
    shownError_ = MessageOf(error);
    SetErrorShown();
    presentation_->ShowError(title_, ErrorBoxMessage(shownError_));
    // A signal closed the box: the program ends, with its summary.
    if (rtl::notedSignal() != 0) presentation_->Quit();
}

// An interrupted job shows no error box and waits for nobody: its line on standard
// error, then the loop ends and the program writes its summary.
void Application::EndInterrupted(const std::exception* error) {
    if (!MarkInterrupted()) return;
    shownError_ = error != nullptr ? MessageOf(*error) : "interrupted";
    RequestQuit();
}

bool Application::MarkInterrupted() {
    jobFailed_ = true;
    if (interrupted_) return false;
    interrupted_ = true;
    WriteInterruptedLine();
    return true;
}

void Application::RequestQuit() {
    {
        const std::lock_guard<std::mutex> lock(endMutex_);
        quitRequested_ = true;
        if (jobRunning_) return;  // the job quits when it has ended
    }
    presentation_->Quit();
}

void Application::FormClosed(Form& form) {
    if (&form == MainForm()) RequestQuit();
}

void Application::GiveUpDisplay() {
    rtl::noteDisplayLost();  // the summary says so
    const std::lock_guard<std::mutex> lock(endMutex_);
    displayGivenUp_ = true;
}

void Application::EndWithoutDisplay() {
    bool running = false;
    {
        rtl::noteDisplayLost();
        const std::lock_guard<std::mutex> lock(endMutex_);
        displayGivenUp_ = true;
        running = jobRunning_;
    }
    if (running) {
        // The job unwinds at its next wait or statement and ends the program.
        if (rtl::interruptingSignal() == 0) rtl::noteInterruption(rtl::kDisplayLost);
        WakeJob();
        WaitForTheEnd();
    }
    if (MainForm() != nullptr && !MainForm()->Activated()) jobFailed_ = true;  // nothing was done
    EndHere();
    WaitForTheEnd();
}

bool Application::DisplaySilent(std::chrono::milliseconds silentFor) {
    if (silentFor < (rtl::interruptingSignal() != 0 ? kSilenceLimitInterrupted : kSilenceLimit)) return false;
    GiveUpDisplay();
    Form* main = MainForm();
    // The database work goes on whatever the display does: a job the window never
    // got to start starts without it.
    if (main != nullptr && !main->Activated() && !endClaimed_) main->HandleActivation();
    {
        const std::lock_guard<std::mutex> lock(endMutex_);
        if (jobRunning_) return true;  // the job ends the program when done
    }
    EndHere();
    return true;
}

bool Application::EndHere() {
    if (endClaimed_.exchange(true)) return false;
    if (endWithoutDisplay_) endWithoutDisplay_("");
    std::fflush(nullptr);
    // Not exit(): the window's thread may be inside the toolkit, waiting for its
    // display, and must not see the toolkit's statics destroyed.
    std::_Exit(ExitCode());
}

void Application::RunJob(std::function<void()> handler) {
    {
        const std::lock_guard<std::mutex> lock(endMutex_);
        if (jobRunning_) return;
        jobRunning_ = true;
    }
    busy_ = true;
    SetJobRunning(true);
    presentation_->RunJob([this, handler = std::move(handler)] { RunJobHere(handler); });
}

void Application::RunJobHere(const std::function<void()>& handler) {
    SetJobThread(true);
    std::exception_ptr failure;
    try {
        handler();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        EndHandler(nullptr, false);
    } else {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            EndHandler(&error, true);
        } catch (...) {
            EndHandler(nullptr, true);
        }
    }
    SetJobThread(false);
    bool givenUp = false;
    bool quit = false;
    {
        const std::lock_guard<std::mutex> lock(endMutex_);
        jobRunning_ = false;
        givenUp = displayGivenUp_;
        quit = quitRequested_;
    }
    // No window to close or to show the error in: the run ends as on the console.
    if (givenUp && EndHere()) return;
    if (quit) presentation_->Quit();
}

void Application::AdoptForm(std::unique_ptr<Form> form) { forms_.push_back(std::move(form)); }

void Application::ShowStartupException(const std::exception* error) {
    startupFailed_ = true;
    const auto* own = dynamic_cast<const rtl::Exception*>(error);
    const std::string className = own != nullptr ? std::string(own->className()) : "Exception";
    const std::string message = error != nullptr ? MessageOf(*error) : "";
    shownError_ = message;
    const void* address = own != nullptr ? own->address() : nullptr;
    SetErrorShown();
    presentation_->ShowStartupError(
        StartupErrorText(className, ExecutableFileName(exePath_), ModuleOffset(address), message));
}

void Application::EndHandler(const std::exception* error, bool failed) {
    // A failed job's error is about to be shown: from here on a signal is noted
    // (the program then ends with its summary), never the end at once that a
    // signal between the job and its error box would otherwise be.
    if (failed) SetErrorShown();
    busy_ = false;
    SetJobRunning(false);
    presentation_->JobEnded();
    if (!failed) return;
    if (rtl::interruptingSignal() != 0) {
        EndInterrupted(error);
        return;
    }
    if (error != nullptr) {
        ShowException(*error);
    } else {
        ShowException(std::runtime_error("Unknown error"));
    }
}

}  // namespace ui
