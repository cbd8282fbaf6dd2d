// Program entry: create the window from its definition and run the message loop;
// the window's first activation does the whole job. Every run that got that far
// ends with its summary, also a failed one.
#include "live/failure_advice.h"
#include "mysql/net/errors.h"
#include "mysql/settings/settings.h"
#include "tariffupdate/SummaryReport.h"
#include "tariffupdate/Unit1.h"
#include "ui/application.h"

namespace {

const ui::ProgramInfo kProgramInfo{
    .name = "tariffupdate",
    .summary =
        "Brings the tariff table `tarifi` of the databases baza and, where it exists, baza1\n"
        "to the 2020 customs tariff (9,835 codes): codes in the list update their rows or are\n"
        "added, the 2019 rate and unit are kept in cs2019 and em2019. A database that is\n"
        "already updated is left alone; an update that stopped mid-way is finished.",
    .version = MAINT_VERSION,
    .settingsHelp = mysql::kSettingsHelp,
    .printDefaults = [](const std::vector<std::string>& options) {
        return mysql::printProcessDefaults("tariffupdate", options);
    },
};

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv, kProgramInfo);
    // The connection options of the command line reach every login of the program.
    mysql::useCommandLine(kProgramInfo.name, app.Options().clientOptions);
    tariffupdate::UpdateSummary summary(app.Options().dryRun, app.Options().undo);
    // A fault in the settings is one plain line, as the standard clients print it.
    if (app.JobStarted()) {
        if (const std::string fault = mysql::loadProcessSettings(kProgramInfo.name); !fault.empty()) {
            summary.Begin("baza");
            summary.Reached(tariffupdate::Step::Settings);
            summary.Fail(fault, {rtl::Remedy::FixFirst, "the settings the error names"});
            tariffupdate::reportRun(summary, app.Options().json);
            return 1;
        }
    }
    app.CreateForm<tariffupdate::TForm1>(summary);
    // A run whose desktop goes away ends inside the window's loop, with its summary.
    app.OnEndWithoutDisplay([&](const std::string& interruption) {
        if (!interruption.empty()) summary.Fail(interruption, live::adviceFor(mysql::EInterrupted(interruption)));
        tariffupdate::reportRun(summary, app.Options().json);
    });
    const int exitCode = app.Run();
    if (!app.JobStarted()) return exitCode;
    if (summary.Databases().empty() && !app.ShownError().empty()) {
        // The window could not be created: the run stopped before its first login.
        summary.Begin("baza");
        summary.Fail(app.ShownError(), {rtl::Remedy::FixFirst, "the settings the error names"});
    }
    tariffupdate::reportRun(summary, app.Options().json);
    return exitCode;
}
