// Program entry: create the window from its definition and run the message loop;
// the window's first activation does the whole job. Every run that got that far
// ends with its summary, also a failed one.
#include "live/program_start.h"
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

const live::ProgramStart<tariffupdate::UpdateSummary, tariffupdate::Step> kStart{
    .firstDatabase = "baza",
    .readingSettings = tariffupdate::Step::Settings,
    .whatToFixBeforeLogin = "the settings the error names",
    .report = tariffupdate::reportRun,
};

}  // namespace

int main(int argc, char** argv) {
    ui::Application app(argc, argv, kProgramInfo);
    return live::runProgram<tariffupdate::TForm1>(app, kProgramInfo.name, kStart);
}
