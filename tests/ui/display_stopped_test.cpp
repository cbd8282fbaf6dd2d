// tariffupdate's window on an X server that stops answering (SIGSTOP: a hung X
// server, a stalled ssh -X) in the middle of the merge, or while the run waits for
// tarifi. The job never waits for the window: the run
// finishes as on the console, exit code 0, its summary saying the display was
// lost, the tables as a console run leaves them. A SIGTERM while the display is
// stopped ends the run at once with its summary, as any interruption does. An
// error box that waits for the user when the display stops is given up too.
#include <gtest/gtest.h>

#include <signal.h>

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
#include "tests/support/merge_progress.h"
#include "tests/support/server_env.h"
#include "tests/support/sql_client.h"
#include "tests/support/tarifi_fixture.h"
#include "program_window_checks.h"
#include "x_server.h"

namespace {

using namespace testing_support;

using uitest::fileText;
using uitest::waitingForTable;

enum class Then {
    MidMerge,       // the display stops after part of the merge; the rest runs while it stays stopped
    Sigterm,        // a SIGTERM while the display is stopped
    BoxWaits,       // the login failed before: its error box waits for the user
};

struct StoppedCase {
    const char* name;
    Then then;
};

void PrintTo(const StoppedCase& c, std::ostream* out) { *out << c.name; }

class DisplayStopped : public testing::TestWithParam<StoppedCase> {};

TEST_P(DisplayStopped, RunEndsWithItsSummary) {
    const ServerAddress server = serverFromEnvironment();
    const SqlClient sql(server);
    const Then then = GetParam().then;
    ResultRows console;
    if (then == Then::MidMerge) {
        createTariffFixture(sql, TariffScenario::PrimaryOnly);
        const ProgramRun run = runConsoleProgram("tariffupdate", server);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        console = tarifiSnapshot(sql, "baza");
    }
    std::optional<BlockingClient> blocker;
    if (then != Then::BoxWaits) {
        createTariffFixture(sql, TariffScenario::PrimaryOnly);
        blocker.emplace(sql, Blocker::LockTablesRead, "baza.tarifi", std::chrono::seconds(120));
    }

    uitest::XServer display;
    uitest::Environment environment = display.ClientEnvironment();
    environment.insert(environment.end(), {{"MYSQL_HOST", ""},
                                           {"MYSQL_TCP_PORT", ""},
                                           {"MYSQL_PWD", ""},
                                           {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    const std::filesystem::path out =
        std::filesystem::path(testing::TempDir()) / (std::string("display_stopped_") + GetParam().name + ".json");
    const ServerAddress target = then == Then::BoxWaits ? unreachableServer(server) : server;
    BackgroundProgram program({"sh", "-c", "exec \"$@\" >" + out.string(), "sh", TARIFFUPDATE_PROGRAM,
                               serverSettingsArgument(target), "--json"},
                              environment);
    if (then == Then::BoxWaits) {
        ASSERT_FALSE(display.WaitForWindow("^tariffupdate$").empty()) << "the error box; " << program.errors();
    } else {
        ASSERT_FALSE(display.WaitForWindow("2020").empty()) << program.errors();
        ASSERT_TRUE(waitingForTable(sql)) << program.errors();
    }

    if (then == Then::MidMerge) {
        // The merge takes tarifi one hold of codes at a time: once it has come some way
        // down the list, a READ lock taken between two holds keeps it waiting for its next
        // one, and the display stops right there, with part of the list merged.
        blocker->release();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (program.running() && !mergeReached(sql, "baza", 1000) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        blocker.emplace(sql, Blocker::LockTablesRead, "baza.tarifi", std::chrono::seconds(120));
        ASSERT_TRUE(waitingForTable(sql)) << "the run is not waiting for its next hold; " << program.errors();
        const int merged = std::stoi(sql.value("SELECT COUNT(*) FROM baza.tarifi WHERE y2020=1"));
        const int listed = std::stoi(sql.value("SELECT COUNT(*) FROM baza.tarifa2020"));
        ASSERT_GT(merged, 0);
        ASSERT_LT(merged, listed) << "the merge was over before the display stopped";
    }
    display.Stop();
    if (then == Then::Sigterm) program.signal(SIGTERM);  // the shell's process is the program's: exec replaced it
    if (then == Then::MidMerge) blocker->release();
    // Well before the blocker would let go by itself.
    const int exitCode = program.wait(std::chrono::seconds(90));
    display.Resume();
    ASSERT_NE(exitCode, -1) << "the run did not end by itself; " << program.errors();

    const std::string json = fileText(out);
    const nlohmann::json summary = nlohmann::json::parse(json);  // throws when it is not one complete object
    const nlohmann::json& baza = summary.at("databases").at(0);
    if (then == Then::BoxWaits) {
        EXPECT_EQ(exitCode, 1) << program.errors();
        EXPECT_EQ(summary.at("display_lost"), true) << json;
        EXPECT_EQ(baza.at("state"), "failed") << json;
        EXPECT_NE(baza.at("error").get<std::string>().find("Can't connect"), std::string::npos) << json;
        return;
    }
    if (then == Then::Sigterm) {
        EXPECT_EQ(exitCode, 1) << program.errors();
        EXPECT_EQ(baza.at("state"), "failed") << json;
        EXPECT_EQ(baza.at("error"), "interrupted by SIGTERM") << json;
        EXPECT_NE(program.errors().find("tariffupdate: interrupted; start it again to finish the update"),
                  std::string::npos)
            << program.errors();
        return;
    }
    EXPECT_EQ(exitCode, 0) << program.errors();
    EXPECT_EQ(summary.at("ok"), true) << json;
    EXPECT_EQ(summary.at("display_lost"), true) << json;
    EXPECT_EQ(baza.at("state"), "updated") << json;
    EXPECT_EQ(contentDifference(console, tarifiSnapshot(sql, "baza")), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayStopped,
                         testing::Values(StoppedCase{"TheRunFinishes", Then::MidMerge},
                                         StoppedCase{"SigtermEndsIt", Then::Sigterm},
                                         StoppedCase{"TheErrorBoxIsGivenUp", Then::BoxWaits}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
