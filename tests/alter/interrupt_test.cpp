// SIGINT, SIGTERM and SIGHUP while alter waits for a table another connection has
// locked: the wait ends at once, the program writes its line on standard error and its
// summary (text or JSON) saying it was interrupted and that a new start finishes the
// job, and exits with code 1; once the table is free the next start finishes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>

#include "mysql/connection.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/live_clients.h"
#include "tests/support/program_run.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

struct InterruptCase {
    const char* name;
    int signal;
    const char* signalName;
    bool json;  // --json
};

void PrintTo(const InterruptCase& value, std::ostream* out) { *out << value.name; }

const InterruptCase kCases[] = {
    {"SigintJson", SIGINT, "SIGINT", true},
    {"SigtermJson", SIGTERM, "SIGTERM", true},
    {"SighupText", SIGHUP, "SIGHUP", false},
};

class AlterInterrupt : public ::testing::TestWithParam<InterruptCase> {
protected:
    AlterInterrupt() : server_(serverFromEnvironment()), sql_(server_) {}
    void SetUp() override { createGbazaFixture(sql_); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;"); }

    bool someoneWaitsForATable() const {
        return sql_.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE LIKE 'Waiting for table%'") !=
               "0";
    }

    ServerAddress server_;
    SqlClient sql_;
};

TEST_P(AlterInterrupt, AWaitForATableEndsWithTheSummaryAndTheNextStartFinishes) {
    const InterruptCase& interruption = GetParam();
    mysql::TMyConnection other(applicationLogin(server_));
    other.Open();
    other.Execute("LOCK TABLES gbaza.sbroj WRITE");

    RunOptions options;
    options.program = builtProgram("alter");
    options.arguments = {serverSettingsArgument(server_)};
    if (interruption.json) options.arguments.push_back("--json");
    options.environmentFrom(consoleEnvironment());
    options.signal = interruption.signal;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    options.signalWhen = [this, deadline] {
        return someoneWaitsForATable() || std::chrono::steady_clock::now() > deadline;
    };
    options.limit = std::chrono::minutes(4);
    const ProgramRun run = runProgram(options);
    ASSERT_TRUE(someoneWaitsForATable() || run.exitCode != 0) << run.err;
    other.Execute("UNLOCK TABLES");

    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, "alter: interrupted; start it again to finish the alteration\n");
    const std::string error = std::string("interrupted by ") + interruption.signalName;
    if (interruption.json) {
        const nlohmann::json summary = nlohmann::json::parse(run.out);  // throws when it is not one JSON object
        EXPECT_EQ(summary.at("ok"), false) << run.out;
        const nlohmann::json& gbaza = summary.at("databases").at(0);
        EXPECT_EQ(gbaza.at("error"), error) << run.out;
        EXPECT_EQ(gbaza.at("remedy"), "start-again") << run.out;
        EXPECT_TRUE(gbaza.at("stopped_at").is_string()) << run.out;
    } else {
        EXPECT_EQ(run.out.rfind("gbaza: failed, ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find(": " + error + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("a new start "), std::string::npos) << run.out;
    }

    const ProgramRun next = runConsoleProgram("alter", server_);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    const ResultRows after = gbazaColumns(sql_);
    for (const char* table : {"korisnik", "sbroj", "profakturi"}) {
        EXPECT_EQ(columnsOf(after, table), columnsAfter(table)) << table;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, AlterInterrupt, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace alter_test
