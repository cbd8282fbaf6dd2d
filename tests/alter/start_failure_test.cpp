// alter when it cannot do its job: a connection that fails while the window is
// created ends the program with the start-up error before anything is altered; a
// statement the server refuses ends the job there, with the error on stderr.
#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>

#include <regex>

#include "mysql/connection.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/general_log.h"
#include "tests/support/statement_texts.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

enum class Fault { NoBaza, NoGbaza, Unreachable, NoProfakturi, LockTaken };

struct FailureCase {
    const char* name;
    Fault fault;
    bool startupError;    // the start-up error text, else the error line of the job
    const char* errorClass;  // as the start-up error text names it
    const char* message;     // as it ends the error text
    bool korisnikAltered;
    std::size_t bazaLogins;  // attempts on the connection to baza
    const char* stoppedWhile;  // as the summary on stdout says
};

const FailureCase kFailures[] = {
    {"MissingBaza", Fault::NoBaza, true, "EMyError", "Unknown database 'baza'.", false, 1, "logging in to baza"},
    {"MissingGbaza", Fault::NoGbaza, true, "EMyError", "Unknown database 'gbaza'.", false, 0, "logging in to gbaza"},
    {"UnreachableServer", Fault::Unreachable, true, "EMyError", "Can't connect to MySQL server on '127.0.0.1' (10061).",
     false, 0, "logging in to gbaza"},
    {"MissingProfakturi", Fault::NoProfakturi, false, "", "Table 'gbaza.profakturi' doesn't exist.", true, 1,
     "altering profakturi.rbroj"},
    // Another run (from this machine or another) holds the alteration's lock.
    {"AnotherRunHoldsTheLock", Fault::LockTaken, true, "EDatabaseError",
     "Another alteration is running on this server (it holds the lock 'alter of gbaza.korisnik, gbaza.profakturi "
     "and gbaza.sbroj'): this start changed nothing. Start it again when that run has ended.",
     false, 0, "taking the lock of the alteration"},
};

// Names the case in test listings instead of its bytes.
void PrintTo(const FailureCase& value, std::ostream* out) { *out << value.name; }

// "Application Error", then the exception line with the failing address as 8 hex digits.
void expectStartupError(const std::string& err, const std::string& errorClass, const std::string& message) {
    const std::regex exceptionLine("Exception " + errorClass + " in module alter at [0-9A-F]{8}\\.");
    const auto first = err.find('\n');
    const auto second = err.find('\n', first + 1);
    ASSERT_NE(second, std::string::npos) << err;
    EXPECT_EQ(err.substr(0, first), "Application Error");
    EXPECT_TRUE(std::regex_match(err.substr(first + 1, second - first - 1), exceptionLine)) << err;
    EXPECT_EQ(err.substr(second + 1), message + "\n");
}

class StartFailures : public ::testing::TestWithParam<FailureCase> {
protected:
    StartFailures() : server_(testing_support::serverFromEnvironment()), sql_(server_) {}
    void SetUp() override { createGbazaFixture(sql_); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;"); }

    testing_support::ServerAddress server_;
    SqlClient sql_;
};

TEST_P(StartFailures, EndWithExitCodeOneAndAlterOnlyWhatCameBefore) {
    const FailureCase& failure = GetParam();
    if (failure.fault == Fault::NoBaza) sql_.run("DROP DATABASE baza;");
    if (failure.fault == Fault::NoGbaza) sql_.run("DROP DATABASE gbaza;");
    if (failure.fault == Fault::NoProfakturi) sql_.run("DROP TABLE gbaza.profakturi;");
    const ResultRows columns = gbazaColumns(sql_);
    mysql::ConnectParams otherRunParams;
    otherRunParams.host = server_.host;
    otherRunParams.port = server_.port;
    otherRunParams.password = server_.password;
    mysql::TMyConnection otherRun(otherRunParams);
    if (failure.fault == Fault::LockTaken) {
        otherRun.Open();
        otherRun.Execute("SELECT GET_LOCK('" + statement_texts::alter::kLockName + "', 0)");
    }
    const testing_support::ServerAddress target =
        failure.fault == Fault::Unreachable ? testing_support::unreachableServer(server_) : server_;

    GeneralLog log(sql_);
    const testing_support::ProgramRun run = testing_support::runConsoleProgram("alter", target);
    log.stop();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out.rfind("gbaza: failed, ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(std::string("  stopped while ") + failure.stoppedWhile + ": "), std::string::npos)
        << run.out;
    if (failure.startupError) {
        expectStartupError(run.err, failure.errorClass, failure.message);
    } else {
        EXPECT_EQ(run.err, std::string("alter: ") + failure.message + "\n");
    }

    const ResultRows after = gbazaColumns(sql_);
    EXPECT_EQ(columnsOf(after, "korisnik"), failure.korisnikAltered ? columnsAfter("korisnik") : columnsOf(columns, "korisnik"));
    EXPECT_EQ(columnsOf(after, "sbroj"), columnsOf(columns, "sbroj")) << "sbroj must stay as it was";
    const auto gbazaCommands = log.commandsOfConnectionsTo({"gbaza"});
    const auto columnAlterations = std::count_if(gbazaCommands.begin(), gbazaCommands.end(), [](const auto& command) {
        return command.type == "Query" && command.argument.starts_with("ALTER") &&
               command.argument.find("CHANGE COLUMN") != std::string::npos;
    });
    EXPECT_EQ(columnAlterations, failure.korisnikAltered ? 3 : 0);
    EXPECT_EQ(testing_support::countStartingWith(log.commandsOfConnectionsTo({"baza"}), "Connect", ""),
              failure.bazaLogins);
}

INSTANTIATE_TEST_SUITE_P(Faults, StartFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace alter_test
