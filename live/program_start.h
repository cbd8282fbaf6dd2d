#pragma once
// The start both programs share. The command line's connection options reach every
// login, the settings are read, the main window is created and its first activation
// runs the job; every run that got past the command line ends with its summary, also
// one whose settings could not be read, whose window could not be created or whose
// display went away. The window layer's application object is a parameter: this
// layer does not include that one.
#include <string>

#include "live/failure_advice.h"
#include "mysql/net/errors.h"
#include "mysql/settings/settings.h"
#include "rtl/failure_advice.h"

namespace live {

// What tells one program's start from the other's. Summary: the program's summary
// (constructed from the dry run and undo flags; Begin, Reached, Fail, Started);
// Step: what its Reached takes.
template <class Summary, class Step>
struct ProgramStart {
    std::string firstDatabase;  // where a run that stopped before its first login is told
    Step readingSettings;       // the summary's step while the settings are read
    // What to fix when the main window could not be created (its error box said why).
    std::string whatToFixBeforeLogin;
    // At the end of a run: the summary (or its JSON) on standard output, its lines to
    // the system log.
    void (*report)(const Summary& summary, bool json);
};

// Runs the program whose application object `app` read the command line (--help,
// --version, --print-defaults and a bad argument end it there) with Form as its main
// window (constructor Form(App&, Summary&)), and returns the exit code.
template <class Form, class App, class Summary, class Step>
int runProgram(App& app, const std::string& program, const ProgramStart<Summary, Step>& start) {
    const bool json = app.Options().json;
    mysql::useCommandLine(program, app.Options().clientOptions);
    Summary summary(app.Options().dryRun, app.Options().undo);
    // A fault in the settings is one plain line, as the standard clients print it.
    if (app.JobStarted()) {
        if (const std::string fault = mysql::loadProcessSettings(program); !fault.empty()) {
            summary.Begin(start.firstDatabase);
            summary.Reached(start.readingSettings);
            summary.Fail(fault, {rtl::Remedy::FixFirst, "the settings the error names"});
            start.report(summary, json);
            return 1;
        }
    }
    app.template CreateForm<Form>(summary);
    // A run whose desktop goes away ends inside the window's loop, with its summary.
    app.OnEndWithoutDisplay([&](const std::string& interruption) {
        if (!interruption.empty()) summary.Fail(interruption, adviceFor(mysql::EInterrupted(interruption)));
        start.report(summary, json);
    });
    const int exitCode = app.Run();
    if (!app.JobStarted()) return exitCode;
    if (!app.ShownError().empty()) {
        if (!summary.Started()) {
            // The window could not be created: the run stopped before its first login.
            summary.Begin(start.firstDatabase);
            summary.Fail(app.ShownError(), {rtl::Remedy::FixFirst, start.whatToFixBeforeLogin});
        }
        // A failed step told the summary already, with its advice; this is for a
        // run that is still open.
        summary.Fail(app.ShownError());
    }
    start.report(summary, json);
    return exitCode;
}

}  // namespace live
