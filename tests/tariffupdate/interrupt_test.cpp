// SIGINT, SIGTERM and SIGHUP in the middle of the merge: the program ends with one
// line saying it was interrupted and how to finish, after a line break that finishes
// its progress line on a terminal, then its summary (text or JSON) saying where it
// stopped, and with exit code 1; the next start finishes the update.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <regex>
#include <thread>

#include "tests/support/console_program.h"
#include "tests/support/program_run.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

const std::string kInterrupted = "tariffupdate: interrupted; start it again to finish the update";

struct InterruptCase {
    const char* name;
    int signal;
    bool terminal;  // stderr on a terminal (progress line shown), else a pipe
    bool desktop;   // the desktop presentation, offscreen
    bool json;      // --json
};

void PrintTo(const InterruptCase& value, std::ostream* out) { *out << value.name; }

const InterruptCase kCases[] = {
    {"SigintOnTerminal", SIGINT, true, false, false},
    {"SigtermOnTerminal", SIGTERM, true, false, false},
    {"SighupOnTerminal", SIGHUP, true, false, false},
    {"SigtermThroughPipe", SIGTERM, false, false, false},
    {"SigintThroughPipeJson", SIGINT, false, false, true},
    {"SighupThroughPipeJson", SIGHUP, false, false, true},
    {"SigtermOnDesktop", SIGTERM, false, true, false},
    {"SigtermOnDesktopJson", SIGTERM, false, true, true},
};

std::string signalName(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
}

struct Interrupted {
    std::string written;  // stderr, or the terminal with everything on it
    std::string out;      // stdout when it is a pipe
    int exitCode;
};

// The summary of the interrupted run: where it stopped, why, and that a new start finishes.
void expectSummary(const InterruptCase& interruption, const std::string& out) {
    const std::string error = "interrupted by " + signalName(interruption.signal);
    if (interruption.json) {
        const nlohmann::json summary = nlohmann::json::parse(out);  // throws when it is not one JSON object
        EXPECT_EQ(summary.at("ok"), false) << out;
        ASSERT_EQ(summary.at("databases").size(), 1u) << out;
        const nlohmann::json& baza = summary.at("databases").at(0);
        EXPECT_EQ(baza.at("state"), "failed") << out;
        EXPECT_EQ(baza.at("error"), error) << out;
        EXPECT_EQ(baza.at("remedy"), "start-again") << out;
        EXPECT_TRUE(baza.at("stopped_at").get<std::string>().starts_with("merging the 2020 list into tarifi (code "))
            << out;
        EXPECT_NE(baza.at("advice").get<std::string>().find("a new start finishes the update"), std::string::npos)
            << out;
        return;
    }
    EXPECT_NE(out.find("baza: failed"), std::string::npos) << out;
    EXPECT_NE(out.find("stopped while merging the 2020 list into tarifi (code "), std::string::npos) << out;
    EXPECT_NE(out.find(": " + error), std::string::npos) << out;
    EXPECT_NE(out.find("a new start finishes the update"), std::string::npos) << out;
}

// The stop named is the first code the run had not merged: every code before it
// in the list has its rows updated (the server may have run a few statements
// after it that the run never heard answered, but none before it is missing).
void expectStopAtFirstCodeNotMerged(const SqlClient& sql, const std::string& summary) {
    std::smatch named;
    ASSERT_TRUE(std::regex_search(summary, named, std::regex(R"(\(code (\d+), number (\d+) of 9835\))")))
        << summary;
    const std::size_t position = std::stoul(named[2]);
    const auto& list = tariffupdate::test::embeddedRows();
    ASSERT_GE(position, 1u);
    EXPECT_EQ(named[1].str(), std::string(list.at(position - 1).code)) << summary;
    std::string before;
    for (std::size_t i = 0; i + 1 < position; ++i) before += (before.empty() ? "'" : ",'") + std::string(list[i].code) + "'";
    if (before.empty()) return;
    EXPECT_EQ(sql.value("SELECT COUNT(DISTINCT tarifa) FROM baza.tarifi WHERE y2020=1 AND tarifa IN (" + before + ")"),
              std::to_string(position - 1))
        << "codes before number " << position << " were not merged: " << summary;
}

class Interrupt : public TariffupdateTest, public ::testing::WithParamInterface<InterruptCase> {
protected:
    // Starts the program with its standard streams on a pseudo-terminal (as a login
    // gives it) or stderr on a pipe, signals it once its merge has begun, and returns
    // what it wrote there and how it ended.
    Interrupted interrupt(const InterruptCase& interruption) const {
        std::map<std::string, std::string> environment = testing_support::consoleEnvironment();
        if (interruption.desktop) {
            environment.erase("MAINT_CONSOLE");
            environment["QT_QPA_PLATFORM"] = "offscreen";
        }
        testing_support::RunOptions options;
        options.program = testing_support::builtProgram("tariffupdate");
        options.arguments = {testing_support::serverSettingsArgument(server_)};
        if (interruption.json) options.arguments.push_back("--json");
        options.environmentFrom(environment);
        options.stdinIsTerminal = options.stdoutIsTerminal = options.stderrIsTerminal = interruption.terminal;
        options.terminalAsAtLogin = true;
        options.signal = interruption.signal;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        options.signalWhen = [this, deadline] {
            return mergeReached("baza", 300) || std::chrono::steady_clock::now() > deadline;
        };
        options.limit = std::chrono::minutes(10);
        const testing_support::ProgramRun run = testing_support::runProgram(options);
        return {interruption.terminal ? run.terminal : run.err, run.out, run.exitCode};
    }
};

TEST_P(Interrupt, OneLineTheSummaryExitCodeOneAndTheNextStartFinishes) {
    const InterruptCase& interruption = GetParam();
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(3000));

    const auto [written, out, exitCode] = interrupt(interruption);
    EXPECT_EQ(exitCode, 1) << written;
    ASSERT_LT(mergedRows("baza"), 9835) << "the run ended before it was interrupted";
    if (interruption.terminal) {
        // The progress line, finished by a line break; then the message on a line of
        // its own, and the summary after it.
        const std::string line = "\r\n" + kInterrupted + "\r\n";
        const std::size_t at = written.find(line);
        ASSERT_NE(at, std::string::npos) << written;
        EXPECT_NE(written.find("/9835"), std::string::npos) << "no progress line was shown: " << written;
        EXPECT_LT(written.find("/9835"), at) << written;
        expectSummary(interruption, written.substr(at + line.size()));
    } else if (interruption.desktop) {
        // Qt's offscreen platform may say something of its own first.
        EXPECT_TRUE(written == kInterrupted + "\n" || written.ends_with("\n" + kInterrupted + "\n")) << written;
    } else {
        EXPECT_EQ(written, kInterrupted + "\n");
    }
    if (!interruption.terminal) expectSummary(interruption, out);
    expectStopAtFirstCodeNotMerged(sql_, interruption.terminal ? written : out);

    // The server frees the lock once it notices the connection is gone.
    waitForRunLockFree(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    const testing_support::ProgramRun next = runTariffupdate();
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(sql_.value("SELECT COUNT(DISTINCT tarifa) FROM baza.tarifi WHERE y2020=1"), "9835");
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
