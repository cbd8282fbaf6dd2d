#include "ui/application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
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
std::string MessageOf(const std::exception& error) {
    if (const auto* own = dynamic_cast<const rtl::Exception*>(&error)) return own->message();
    return error.what();
}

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
        presentation_->ForgetForms();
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
    presentation_->Quit();
}

bool Application::MarkInterrupted() {
    jobFailed_ = true;
    if (interrupted_) return false;
    interrupted_ = true;
    WriteInterruptedLine();
    return true;
}

void Application::EndWithoutDisplay() {
    std::string interruption;
    if (busy_) {
        rtl::noteInterruption(rtl::kDisplayLost);
        interruption = "interrupted by " + rtl::signalName(rtl::kDisplayLost);
        MarkInterrupted();
    }
    if (endWithoutDisplay_) endWithoutDisplay_(interruption);
    std::exit(ExitCode());  // the forms are not released: their windows are gone
}

void Application::FormClosed(Form& form) {
    if (&form == MainForm()) presentation_->Quit();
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

void Application::BeginHandler() {
    ++handlerDepth_;
    busy_ = true;
    SetJobRunning(true);
}

void Application::EndHandler(const std::exception* error, bool failed) {
    if (--handlerDepth_ == 0) {
        busy_ = false;
        SetJobRunning(false);
        presentation_->JobEnded();
    }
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
