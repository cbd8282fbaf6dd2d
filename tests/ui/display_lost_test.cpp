// tariffupdate's window on an X server that goes away: while the job waits for a
// table another client holds, and while the error box of a failed job waits for
// the user. Either way the run ends with exit code 1 and its summary (the JSON
// object, complete), the interrupted job saying that a new start finishes, which
// the next start then does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/console_program.h"
#include "tests/support/live_clients.h"
#include "tests/support/server_env.h"
#include "tests/support/sql_client.h"
#include "tests/support/tarifi_fixture.h"
#include "program_window_checks.h"
#include "x_server.h"

namespace {

using namespace testing_support;

struct LostCase {
    const char* name;
    bool jobRunning;  // the job waits for tarifi; else the box of a failed login is shown
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

using uitest::fileText;
using uitest::waitingForTable;

class DisplayLost : public testing::TestWithParam<LostCase> {};

TEST_P(DisplayLost, RunEndsWithItsSummary) {
    const ServerAddress server = serverFromEnvironment();
    const SqlClient sql(server);
    createTariffFixture(sql, TariffScenario::PrimaryOnly);
    std::optional<BlockingClient> blocker;
    if (GetParam().jobRunning) blocker.emplace(sql, Blocker::LockTablesRead, "baza.tarifi", std::chrono::seconds(120));

    std::optional<uitest::XServer> display(std::in_place);
    uitest::Environment environment = display->ClientEnvironment();
    environment.insert(environment.end(), {{"MYSQL_HOST", ""},
                                           {"MYSQL_TCP_PORT", ""},
                                           {"MYSQL_PWD", ""},
                                           {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    const std::filesystem::path out =
        std::filesystem::path(testing::TempDir()) / (std::string("display_lost_") + GetParam().name + ".json");
    const ServerAddress target = GetParam().jobRunning ? server : unreachableServer(server);
    testing_support::BackgroundProgram program(
        {"sh", "-c", "exec \"$@\" >" + out.string(), "sh", TARIFFUPDATE_PROGRAM, serverSettingsArgument(target),
         "--json"},
        environment);
    if (GetParam().jobRunning) {
        ASSERT_TRUE(waitingForTable(sql)) << program.errors();
    } else {
        ASSERT_FALSE(display->WaitForWindow("^tariffupdate$").empty()) << "the error box; " << program.errors();
    }

    display.reset();  // the X server ends
    if (blocker) blocker->release();
    EXPECT_EQ(program.wait(std::chrono::seconds(90)), 1) << program.errors();

    const std::string json = fileText(out);
    const nlohmann::json summary = nlohmann::json::parse(json);  // throws when it is not one complete object
    EXPECT_EQ(summary.at("ok"), false) << json;
    const nlohmann::json& baza = summary.at("databases").at(0);
    EXPECT_EQ(baza.at("state"), "failed") << json;
    if (!GetParam().jobRunning) {
        EXPECT_NE(baza.at("error").get<std::string>().find("Can't connect"), std::string::npos) << json;
        return;
    }
    EXPECT_EQ(baza.at("error"), "interrupted by the loss of the display") << json;
    EXPECT_EQ(baza.at("remedy"), "start-again") << json;
    EXPECT_NE(program.errors().find("tariffupdate: interrupted; start it again to finish the update"),
              std::string::npos)
        << program.errors();

    const ProgramRun again = runConsoleProgram("tariffupdate", server, {"--json"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(nlohmann::json::parse(again.out).at("ok"), true) << again.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayLost,
                         testing::Values(LostCase{"WhileTheJobWaitsForATable", true},
                                         LostCase{"WhileTheErrorBoxIsShown", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
