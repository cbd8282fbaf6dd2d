// The summary of an alteration that stopped midway: each column is reported as the
// server defines it after the run (the ones altered before the failure as altered,
// the others as they were), and `changed` is true only where a definition changed,
// so a failed retry that changed nothing says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support
using nlohmann::json;

const char* const kOdobrenieAfter = "varchar(30) CHARACTER SET cp1251 NOT NULL";
const char* const kBrgarAfter = "varchar(30) CHARACTER SET cp1251 NOT NULL";
const char* const kSbrBefore = "varchar(10) CHARACTER SET latin1 NOT NULL DEFAULT ''";

class FailedRunSummary : public ::testing::Test {
protected:
    FailedRunSummary() : server_(testing_support::serverFromEnvironment()), sql_(server_) {}
    void SetUp() override { createGbazaFixture(sql_); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;"); }

    json run() {
        const testing_support::ProgramRun result = testing_support::runConsoleProgram("alter", server_, {"--json"});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_TRUE(json::accept(result.out)) << result.out;
        return json::accept(result.out) ? json::parse(result.out) : json::object();
    }

    testing_support::ServerAddress server_;
    SqlClient sql_;
};

// The column's object in the summary, by table.
json column(const json& summary, const std::string& table, const std::string& name) {
    for (const json& c : summary["databases"][0]["columns"]) {
        if (c.value("table", "") == table && c.value("column", "") == name) return c;
    }
    return json::object();
}

TEST_F(FailedRunSummary, ColumnsAsTheyAreAfterTheRunAndChangedOnlyWhereADefinitionChanged) {
    // A trigger cannot stop an ALTER; a missing table stops the third statement.
    sql_.run("DROP TABLE gbaza.profakturi;");

    const json first = run();
    EXPECT_EQ(first.value("changed", false), true);
    EXPECT_EQ(column(first, "korisnik", "odobrenie").value("after", ""), kOdobrenieAfter) << first.dump();
    EXPECT_EQ(column(first, "korisnik", "brgar").value("after", ""), kBrgarAfter);
    EXPECT_TRUE(column(first, "profakturi", "rbroj").at("before").is_null());
    const json sbroj = column(first, "sbroj", "Sbr");
    EXPECT_EQ(sbroj.value("before", ""), kSbrBefore);
    EXPECT_EQ(sbroj.value("after", ""), kSbrBefore) << "not reached: as it was";

    const json retry = run();
    EXPECT_EQ(retry.value("changed", true), false) << retry.dump();
    EXPECT_EQ(column(retry, "korisnik", "odobrenie").value("before", ""), kOdobrenieAfter);
    EXPECT_EQ(column(retry, "korisnik", "odobrenie").value("after", ""), kOdobrenieAfter);
}

TEST_F(FailedRunSummary, TextNamesTheColumnsNotAlteredAsSuch) {
    sql_.run("DROP TABLE gbaza.profakturi;");
    const testing_support::ProgramRun result = testing_support::runConsoleProgram("alter", server_);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("  korisnik.brgar: varchar(10) CHARACTER SET utf8mb3 NOT NULL DEFAULT 'x' -> " +
                              std::string(kBrgarAfter) + ";"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  sbroj.Sbr: " + std::string(kSbrBefore) + " (not altered);"), std::string::npos)
        << result.out;
}

}  // namespace
}  // namespace alter_test
