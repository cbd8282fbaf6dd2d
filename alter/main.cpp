// Program entry: creating the window opens both connections; its first activation
// runs the alteration. Every run ends with its summary, also a failed one.
#include "alter/AlterSummary.h"
#include "alter/Glavna.h"
#include "live/failure_advice.h"
#include "mysql/net/errors.h"
#include "mysql/settings/settings.h"
#include "ui/application.h"

namespace {

const ui::ProgramInfo kProgramInfo{
    .name = "alter",
    .summary =
        "Redefines four text columns of the database gbaza as 30-character columns:\n"
        "korisnik.odobrenie, korisnik.brgar, profakturi.rbroj and sbroj.Sbr. Columns that\n"
        "are already altered stay as they are, so running it again is harmless.",
    .version = MAINT_VERSION,
    .settingsHelp = mysql::kSettingsHelp,
    .printDefaults = [](const std::vector<std::string>& options) {
        return mysql::printProcessDefaults("alter", options);
    },
    .job = "alteration",
};

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv, kProgramInfo);
    // The connection options of the command line reach every login of the program.
    mysql::useCommandLine(kProgramInfo.name, app.Options().clientOptions);
    alter::AlterSummary summary(app.Options().dryRun, app.Options().undo);
    // A fault in the settings is one plain line, as the standard clients print it.
    if (app.JobStarted()) {
        if (const std::string fault = mysql::loadProcessSettings(kProgramInfo.name); !fault.empty()) {
            summary.Begin("gbaza");
            summary.Reached("reading the settings");
            summary.Fail(fault, {rtl::Remedy::FixFirst, "the settings the error names"});
            alter::reportRun(summary, app.Options().json);
            return 1;
        }
    }
    app.CreateForm<alter::TfGlavna>(summary);
    // A run whose desktop goes away ends inside the window's loop, with its summary.
    app.OnEndWithoutDisplay([&](const std::string& interruption) {
        if (!interruption.empty()) summary.Fail(interruption, live::adviceFor(mysql::EInterrupted(interruption)));
        alter::reportRun(summary, app.Options().json);
    });
    const int exitCode = app.Run();
    if (!app.JobStarted()) return exitCode;
    // A login that failed while the window was created: the step says which.
    if (!app.ShownError().empty()) {
        if (!summary.Started()) {
            summary.Begin("gbaza");  // before any login
            summary.Fail(app.ShownError(), {rtl::Remedy::FixFirst, "the error named"});
        }
        summary.Fail(app.ShownError());  // a failed login has its advice already
    }
    alter::reportRun(summary, app.Options().json);
    return exitCode;
}
