// How the program ends when it cannot do its job or is asked something else than to
// do it: exit code, what it writes, and that the database is not touched.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/general_log.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/summary_output.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

class Failures : public TariffupdateTest {};

TEST_F(Failures, UnreachableServerEndsWithExitCodeOneAndTheMessageAsItIs) {
    const testing_support::ProgramRun run =
        testing_support::runConsoleProgram("tariffupdate", testing_support::unreachableServer(server_));
    EXPECT_EQ(run.exitCode, 1);
    // The message ends with ")", so no "." is added.
    EXPECT_EQ(run.err, "tariffupdate: Can't connect to MySQL server on '127.0.0.1' (10061)\n");
    EXPECT_EQ(summaryStates(run.out), "baza failed");
    EXPECT_NE(run.out.find("stopped while logging in: Can't connect"), std::string::npos) << run.out;
}

struct CommandLine {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* outputStart;  // of stdout, or of stderr when the exit code is 2
};

// Names the case in test listings instead of its bytes.
void PrintTo(const CommandLine& value, std::ostream* out) { *out << value.name; }

class CommandLines : public TariffupdateTest, public ::testing::WithParamInterface<CommandLine> {};

TEST_P(CommandLines, AnswerWithoutTouchingTheDatabase) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, storyRows());
    GeneralLog log(sql_);
    const testing_support::ProgramRun run =
        testing_support::runConsoleProgram("tariffupdate", server_, GetParam().arguments);
    log.stop();
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    const std::string& answer = GetParam().exitCode == 2 ? run.err : run.out;
    EXPECT_EQ(answer.rfind(GetParam().outputStart, 0), 0u) << answer;
    EXPECT_TRUE(log.commandsOfConnectionsTo({"baza"}).empty()) << "the program logged in";
    EXPECT_FALSE(columnExists(sql_, "baza", "y2020"));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLines,
    ::testing::Values(CommandLine{"Help", {"--help"}, 0, "Usage: tariffupdate [OPTION]...\n"},
                      CommandLine{"Version", {"--version"}, 0, "tariffupdate 1."},
                      CommandLine{"Unknown", {"--now"}, 2, "tariffupdate: unknown argument '--now'\n"},
                      CommandLine{"ExtraArgument", {"--help", "now"}, 2, "tariffupdate: unknown argument 'now'"},
                      CommandLine{"MissingValue", {"-h"}, 2, "tariffupdate: option '-h' needs a value"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
