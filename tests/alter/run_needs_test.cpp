// What the alteration needs of the account is read before the first change: a
// privilege it surely lacks on gbaza (ALTER; CREATE and INSERT for the copies kept
// before the ALTERs) stops the run and its dry run with the GRANT to give; grants it
// cannot read in full (a role) never stop it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support
using nlohmann::json;

struct NeedsCase {
    const char* name;
    const char* grants;  // to 'needs'@'%' beside SELECT on baza
    bool noBackup;
    const char* error;   // a part of the error, or "" when the run finishes
    const char* advice;  // a part of the run's advice
};

const NeedsCase kCases[] = {
    {"NoAlter", "GRANT SELECT, CREATE, INSERT ON gbaza.* TO 'needs'@'%';", false,
     "The account needs@% lacks ALTER on gbaza, which the run needs: nothing was changed in gbaza. "
     "As an administrator, in the mariadb client: GRANT ALTER ON `gbaza`.* TO 'needs'@'%'; -- then start again",
     "the account's privileges: GRANT ALTER ON `gbaza`.* TO 'needs'@'%'"},
    {"NothingForTheCopies", "GRANT SELECT, ALTER ON gbaza.* TO 'needs'@'%';", false, "lacks CREATE, INSERT on gbaza",
     "GRANT CREATE, INSERT ON `gbaza`.* TO 'needs'@'%'"},
    {"NoCopiesNeedNoMore", "GRANT SELECT, ALTER ON gbaza.* TO 'needs'@'%';", true, "", ""},
    {"TableGrants",
     "GRANT SELECT ON gbaza.* TO 'needs'@'%'; GRANT ALTER, CREATE, INSERT ON gbaza.korisnik TO "
     "'needs'@'%'; GRANT ALTER, CREATE, INSERT ON gbaza.profakturi TO 'needs'@'%'; "
     "GRANT ALTER, CREATE, INSERT ON gbaza.sbroj TO 'needs'@'%'; GRANT ALTER, CREATE, INSERT ON "
     "gbaza.korisnik_before_alter TO 'needs'@'%'; GRANT ALTER, CREATE, INSERT ON gbaza.profakturi_before_alter "
     "TO 'needs'@'%'; GRANT ALTER, CREATE, INSERT ON gbaza.sbroj_before_alter TO 'needs'@'%';",
     false, "", ""},
    {"DefaultRole",
     "CREATE ROLE needs_role; GRANT ALL ON gbaza.* TO needs_role; GRANT needs_role TO 'needs'@'%'; "
     "SET DEFAULT ROLE needs_role FOR 'needs'@'%';",
     false, "", ""},
};

// Names the case in test listings instead of its bytes.
void PrintTo(const NeedsCase& value, std::ostream* out) { *out << value.name; }

class RunNeeds : public ::testing::TestWithParam<NeedsCase> {
protected:
    RunNeeds() : server_(testing_support::serverFromEnvironment()), sql_(server_) {}
    void SetUp() override {
        createGbazaFixture(sql_);
        dropAccount();
    }
    void TearDown() override {
        dropAccount();
        sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;");
    }
    void dropAccount() const { sql_.run("DROP USER IF EXISTS 'needs'@'%'; DROP ROLE IF EXISTS needs_role;"); }

    json run(bool dryRun) const {
        std::vector<std::string> arguments{"--json", "--user=needs"};
        if (dryRun) arguments.push_back("--dry-run");
        if (GetParam().noBackup) arguments.push_back("--no-backup");
        const ProgramRun result = runConsoleProgram("alter", server_, arguments);
        EXPECT_EQ(result.exitCode, *GetParam().error != '\0' ? 1 : 0) << result.err << result.out;
        EXPECT_TRUE(json::accept(result.out)) << result.out;
        return json::accept(result.out) ? json::parse(result.out) : json::object();
    }

    std::size_t copies() const {
        return std::stoul(
            sql_.value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'gbaza' "
                       "AND table_name LIKE '%before_alter'"));
    }

    testing_support::ServerAddress server_;
    SqlClient sql_;
};

TEST_P(RunNeeds, StopBeforeTheFirstChangeSayingWhatToFix) {
    const NeedsCase& needs = GetParam();
    sql_.run("CREATE USER 'needs'@'%' IDENTIFIED BY '" + server_.password +
             "'; GRANT SELECT ON baza.* TO 'needs'@'%'; " + needs.grants);
    const ResultRows before = gbazaColumns(sql_);

    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "dry run" : "run");
        const json summary = run(dryRun);
        const json& gbaza = summary["databases"][0];
        if (*needs.error == '\0') {
            EXPECT_EQ(gbaza.value("error", json()), json()) << gbaza;
            continue;
        }
        EXPECT_NE(gbaza.value("error", "").find(needs.error), std::string::npos) << gbaza;
        EXPECT_EQ(gbaza.value("remedy", ""), "fix-first") << gbaza;
        EXPECT_EQ(gbaza.value("stopped_at", ""), "checking max_allowed_packet and the account's privileges") << gbaza;
        // A dry run's advice is that it changed nothing.
        if (!dryRun) {
            EXPECT_NE(gbaza.value("advice", "").find(needs.advice), std::string::npos) << gbaza;
        }
        EXPECT_EQ(summary.value("changed", true), false);
        EXPECT_EQ(gbazaColumns(sql_), before);
        EXPECT_EQ(copies(), 0u);
    }
    if (*needs.error == '\0') {
        EXPECT_NE(gbazaColumns(sql_), before) << "the run altered the columns";
        EXPECT_EQ(copies(), needs.noBackup ? 0u : 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RunNeeds, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace alter_test
