// What the update needs of the server and the account is read before a database's
// first change: a max_allowed_packet too small for the list's load, or a privilege
// the account surely lacks, stops the run (and its dry run, which foretells it)
// with the setting or the GRANT to give; grants the account cannot read in full
// (a database pattern, a role) never stop it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "ui/error_text.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support
using json = nlohmann::json;

namespace {

struct NeedsCase {
    const char* name;
    const char* packet;     // SET GLOBAL max_allowed_packet, or "" to leave it
    const char* grants;     // to 'needs'@'%', or "" to run as the test's account
    const char* dryStates;  // of the dry run's databases
    const char* states;     // of the run's databases
    const char* error;      // a part of the failed database's error, or ""
    const char* advice;     // a part of its advice, or ""
};

const NeedsCase kCases[] = {
    // The list's load is 278,175 bytes; its packet adds the command byte; the server
    // keeps max_allowed_packet in steps of 1 KiB.
    {"PacketOneStepTooSmall", "277504", "", "failed", "failed", "needs max_allowed_packet = 278528 or more",
     "SET GLOBAL max_allowed_packet = 278528"},
    {"PacketAsAdvised", "278528", "", "pending pending", "updated updated", "", ""},
    {"NoAlterOnBaza", "",
     "GRANT SELECT, INSERT, UPDATE, CREATE, DROP, LOCK TABLES ON baza.* TO 'needs'@'%'; "
     "GRANT ALL ON baza1.* TO 'needs'@'%';",
     "failed", "failed",
     "The account needs@% lacks ALTER on baza, which the run needs: nothing was changed in baza. "
     "As an administrator, in the mariadb client: GRANT ALTER ON `baza`.* TO 'needs'@'%'; -- then start again",
     "the account's privileges: GRANT ALTER ON `baza`.* TO 'needs'@'%'"},
    {"NoLockTablesOnBaza", "",
     "GRANT SELECT, INSERT, UPDATE, CREATE, DROP, ALTER ON baza.* TO 'needs'@'%'; "
     "GRANT ALL ON baza1.* TO 'needs'@'%';",
     "failed", "failed", "lacks LOCK TABLES on baza", "GRANT LOCK TABLES ON `baza`.* TO 'needs'@'%'"},
    {"NoCreateOrDropOnBaza1", "",
     "GRANT ALL ON baza.* TO 'needs'@'%'; "
     "GRANT SELECT, INSERT, UPDATE, ALTER, LOCK TABLES ON baza1.* TO 'needs'@'%';",
     "pending failed", "updated failed", "lacks CREATE, DROP on baza1",
     "GRANT CREATE, DROP ON `baza1`.* TO 'needs'@'%'"},
    // "baza_" and "%" patterns cover both databases; grants on the tables the run
    // alters (tarifi and its copy) count as held.
    {"PatternGrants", "", "GRANT ALL ON `baza\\_`.* TO 'needs'@'%'; GRANT ALL ON `baz%`.* TO 'needs'@'%';",
     "pending pending", "updated updated", "", ""},
    {"TableGrants", "",
     "GRANT SELECT, INSERT, UPDATE, CREATE, DROP, LOCK TABLES ON baza.* TO 'needs'@'%'; "
     "GRANT ALTER ON baza.tarifi TO 'needs'@'%'; GRANT CREATE, ALTER ON baza.tarifi_before_2020 TO 'needs'@'%'; "
     "GRANT ALL ON baza1.* TO 'needs'@'%';",
     "pending pending", "updated updated", "", ""},
    {"DefaultRole", "",
     "CREATE ROLE needs_role; GRANT ALL ON baza.* TO needs_role; GRANT ALL ON baza1.* TO needs_role; "
     "GRANT needs_role TO 'needs'@'%'; SET DEFAULT ROLE needs_role FOR 'needs'@'%';",
     "pending pending", "updated updated", "", ""},
};

// Names the case in test listings instead of its bytes.
void PrintTo(const NeedsCase& value, std::ostream* out) { *out << value.name; }

class RunNeeds : public TariffupdateTest, public ::testing::WithParamInterface<NeedsCase> {
protected:
    void SetUp() override {
        TariffupdateTest::SetUp();
        packet_ = sql_.value("SELECT @@GLOBAL.max_allowed_packet");
        dropAccount();
    }
    void TearDown() override {
        sql_.run("SET GLOBAL max_allowed_packet = " + packet_ + ";");
        dropAccount();
        TariffupdateTest::TearDown();
    }
    void dropAccount() const { sql_.run("DROP USER IF EXISTS 'needs'@'%'; DROP ROLE IF EXISTS needs_role;"); }

    json run(bool dryRun) const {
        std::vector<std::string> arguments{"--json"};
        if (dryRun) arguments.push_back("--dry-run");
        if (*GetParam().grants != '\0') arguments.push_back("--user=needs");
        const ProgramRun result = runConsoleProgram("tariffupdate", server_, arguments);
        const bool failed = std::string(GetParam().error) != "";
        EXPECT_EQ(result.exitCode, failed ? 1 : 0) << result.err << result.out;
        EXPECT_TRUE(json::accept(result.out)) << result.out;
        return json::accept(result.out) ? json::parse(result.out) : json::object();
    }

    std::string packet_;
};

std::string states(const json& summary) {
    std::string text;
    for (const json& database : summary.value("databases", json::array())) {
        text += (text.empty() ? "" : " ") + database.value("state", "");
    }
    return text;
}

TEST_P(RunNeeds, StopBeforeTheFirstChangeSayingWhatToFix) {
    const NeedsCase& needs = GetParam();
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, storyRows());
    createDatabaseWithTarifi(sql_, "baza1", KeyLayout::PrimaryKey, storyRows());
    if (*needs.grants != '\0') {
        sql_.run("CREATE USER 'needs'@'%' IDENTIFIED BY '" + server_.password + "'; " + needs.grants);
    }
    if (*needs.packet != '\0') sql_.run(std::string("SET GLOBAL max_allowed_packet = ") + needs.packet + ";");
    const std::string primaryBefore = checksum(sql_, "baza.tarifi");

    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        const json summary = run(dryRun);
        EXPECT_EQ(states(summary), dryRun ? needs.dryStates : needs.states) << summary.dump();
        if (*needs.error == '\0') continue;
        const json& stopped = summary["databases"].back();
        EXPECT_NE(stopped.value("error", "").find(needs.error), std::string::npos) << stopped;
        EXPECT_EQ(stopped.value("remedy", ""), "fix-first") << stopped;
        // A dry run's advice is that it changed nothing.
        if (!dryRun) {
            EXPECT_NE(stopped.value("advice", "").find(needs.advice), std::string::npos) << stopped;
        }
        // The GRANT the error box shows goes into the client as it stands, from
        // its first word to the end of the text.
        const std::string shown = ui::ErrorBoxMessage(stopped.value("error", ""));
        if (!dryRun && shown.find("GRANT ") != std::string::npos) {
            const std::string pasted = shown.substr(shown.find("GRANT "));
            EXPECT_NO_THROW(sql_.run(pasted)) << pasted;
        }
        EXPECT_EQ(stopped.value("stopped_at", ""), "checking what the database needs") << stopped;
        const std::string& failedDatabase = stopped.value("name", "");
        EXPECT_FALSE(columnExists(sql_, failedDatabase, "y2020"));
        EXPECT_FALSE(tableExists(sql_, failedDatabase, "tarifa2020"));
        if (failedDatabase == "baza") {
            EXPECT_EQ(checksum(sql_, "baza.tarifi"), primaryBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunNeeds, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
