// alter against a real server: the four columns get their new definitions, the data
// survives (converted to Windows-1251 where it was in another character set), the
// statements reach the server as written, and a second run changes nothing.
#include <gtest/gtest.h>

#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/general_log.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/statement_texts.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

const std::vector<std::string>& kStatements = statement_texts::alter::kAlterations;
const std::string& kLock = statement_texts::alter::kLock;

// The server trims trailing semicolons before it logs a statement.
std::vector<std::string> asLogged(std::vector<std::string> statements) {
    for (std::string& statement : statements) {
        while (!statement.empty() && statement.back() == ';') statement.pop_back();
    }
    return statements;
}

std::vector<std::string> typesOf(const std::vector<LoggedCommand>& commands) {
    std::vector<std::string> types;
    for (const LoggedCommand& command : commands) types.push_back(command.type);
    return types;
}

std::vector<std::string> queriesOf(const std::vector<LoggedCommand>& commands) {
    std::vector<std::string> queries;
    for (const LoggedCommand& command : commands) {
        if (command.type == "Query") queries.push_back(command.argument);
    }
    return queries;
}

// The statements that change the columns; the reads before them check what they will
// do (the copies kept before them are marked by ALTER TABLE ... COMMENT).
std::vector<std::string> alterationsOf(const std::vector<std::string>& queries) {
    std::vector<std::string> alterations;
    for (const std::string& query : queries) {
        if (query.starts_with("ALTER") && query.find("CHANGE COLUMN") != std::string::npos) {
            alterations.push_back(query);
        }
    }
    return alterations;
}

class Alteration : public ::testing::Test {
protected:
    Alteration() : server_(testing_support::serverFromEnvironment()), sql_(server_) {}
    void SetUp() override { createGbazaFixture(sql_); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;"); }

    void expectCleanSuccess(const testing_support::ProgramRun& run, const std::string& state = "updated") {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("gbaza: " + state + ", ", 0), 0u) << run.out;
    }

    testing_support::ServerAddress server_;
    SqlClient sql_;
};

TEST_F(Alteration, FourColumnsGetTheirNewDefinitionsAndKeepTheirData) {
    GeneralLog log(sql_);
    expectCleanSuccess(testing_support::runConsoleProgram("alter", server_));
    log.stop();

    const ResultRows columns = gbazaColumns(sql_);
    for (const char* table : {"korisnik", "profakturi", "sbroj"}) {
        EXPECT_EQ(columnsOf(columns, table), columnsAfter(table)) << table;
    }
    const ResultRows expectedData{
        {"korisnik", "1", "CFE5F2EAEE", "4F444F422D31392F30303031", "C3C0D02D3737"},  // 'ГАР-77' now in cp1251
        {"korisnik", "2", "4D6172696A61", "", ""},
        {"profakturi", "1", "31372F32303139", "100.50", ""},
        {"profakturi", "2", "", "0.00", ""},
        {"sbroj", "2019", "3132333435", "", ""},
        {"sbroj", "2020", "", "", ""},
    };
    EXPECT_EQ(gbazaData(sql_), expectedData);

    // The server's role, the lock and the limit of lock waits, then the four
    // statements in order on the gbaza connection; the baza connection only logs in
    // and out.
    const std::vector<std::string> queries = queriesOf(log.commandsOfConnectionsTo({"gbaza"}));
    ASSERT_GE(queries.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(queries.begin(), queries.begin() + 4),
              (std::vector<std::string>{statement_texts::kServerVariables, statement_texts::kReplicationSources, kLock,
                                        statement_texts::alter::kLockWaitLimits}));
    EXPECT_EQ(alterationsOf(queries), asLogged(kStatements));
    EXPECT_EQ(typesOf(log.commandsOfConnectionsTo({"baza"})), (std::vector<std::string>{"Connect", "Quit"}));
}

TEST_F(Alteration, StatementsGoOutWithTheirSemicolonsOnTheFirstConnectionOnly) {
    const testing_support::RecordingProxy proxy(server_);
    expectCleanSuccess(testing_support::runConsoleProgram("alter", proxy.address()));
    const std::vector<std::string> sent = proxy.sentByClients();
    ASSERT_EQ(sent.size(), 2u) << "one connection to gbaza, one to baza";
    EXPECT_EQ(alterationsOf(testing_support::textQueries(sent[0])), kStatements);
    EXPECT_TRUE(testing_support::textQueries(sent[1]).empty());
}

TEST_F(Alteration, SecondRunSucceedsAndChangesNothing) {
    expectCleanSuccess(testing_support::runConsoleProgram("alter", server_));
    const ResultRows columns = gbazaColumns(sql_);
    const ResultRows data = gbazaData(sql_);

    expectCleanSuccess(testing_support::runConsoleProgram("alter", server_), "up-to-date");
    EXPECT_EQ(gbazaColumns(sql_), columns);
    EXPECT_EQ(gbazaData(sql_), data);
}

}  // namespace
}  // namespace alter_test
