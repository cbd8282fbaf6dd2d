// Program entry: creating the window opens both connections; its first activation
// runs the alteration. Every run ends with its summary, also a failed one.
#include "alter/AlterSummary.h"
#include "alter/Glavna.h"
#include "live/program_start.h"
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

// Creating the window logs in, and a failed login tells its step to the summary;
// what failed before that the error names.
const live::ProgramStart<alter::AlterSummary, const char*> kStart{
    .firstDatabase = "gbaza",
    .readingSettings = "reading the settings",
    .whatToFixBeforeLogin = "the error named",
    .report = alter::reportRun,
};

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv, kProgramInfo);
    return live::runProgram<alter::TfGlavna>(app, kProgramInfo.name, kStart);
}
