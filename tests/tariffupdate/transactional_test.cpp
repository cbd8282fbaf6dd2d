// The merge's writes on a transactional tarifi (InnoDB) are committed once a hold,
// with the hold's progress mark, right before the hold lets the tables go, so that a
// cut loses a whole hold or nothing; autocommit is off around them (never START TRANSACTION, which
// would free the tables a LOCK TABLES holds) and on again once the last group is
// committed; on MyISAM nothing of this is sent. Either way the
// table comes out as the reference update makes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/support/general_log.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

// Enough writes for several holds.
constexpr std::size_t kGroupWrites = 300;

struct EngineCase {
    const char* engine;
    bool commitsInGroups;
};

void PrintTo(const EngineCase& value, std::ostream* out) { *out << value.engine; }

bool isMergeWrite(const std::string& sql) {
    return sql.rfind("UPDATE `baza`.`tarifi` SET ", 0) == 0 || sql.rfind("insert into tarifi", 0) == 0;
}

// The merge's writes and transaction statements as the server logged them.
struct Groups {
    std::size_t writes = 0;
    std::vector<std::size_t> committed;  // writes per COMMIT, in order
    std::vector<bool> endsHold;          // per COMMIT: UNLOCK TABLES follows it
    std::size_t open = 0;                // writes after the last COMMIT
    int holds = 0, uncommittedHolds = 0;  // UNLOCK TABLES; those not right after a COMMIT
    std::size_t writesBeforeAutocommitOff = 0;
    int autocommitOff = 0, autocommitOn = 0, startTransaction = 0;
    bool onAfterLastCommit = false;
};

Groups groupsOf(const std::vector<LoggedCommand>& commands) {
    Groups groups;
    std::string previous;
    for (const LoggedCommand& command : commands) {
        if (command.type != "Query") continue;
        const std::string& sql = command.argument;
        if (sql == "UNLOCK TABLES") {
            ++groups.holds;
            if (previous == "COMMIT") {
                groups.endsHold.back() = true;
            } else {
                ++groups.uncommittedHolds;
            }
        }
        previous = sql;
        if (isMergeWrite(sql)) {
            ++groups.writes;
            ++groups.open;
            if (groups.autocommitOff == 0) ++groups.writesBeforeAutocommitOff;
        } else if (sql == "COMMIT") {
            groups.committed.push_back(groups.open);
            groups.endsHold.push_back(false);
            groups.open = 0;
        } else if (sql == "SET autocommit=0") {
            ++groups.autocommitOff;
        } else if (sql == "SET autocommit=1") {
            ++groups.autocommitOn;
            groups.onAfterLastCommit = groups.open == 0 && !groups.committed.empty();
        } else if (sql.rfind("START TRANSACTION", 0) == 0 || sql.rfind("BEGIN", 0) == 0) {
            ++groups.startTransaction;
        }
    }
    return groups;
}

class Engine : public TariffupdateTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    void TearDown() override {
        sql_.run("DROP DATABASE IF EXISTS tarifi_reference;");
        TariffupdateTest::TearDown();
    }
};

TEST_P(Engine, WritesAreCommittedOnceAHoldOnlyWhereTheTableKeepsTransactions) {
    const std::vector<TarifiRow> rows = fixtureRows(600);
    createDatabaseWithTarifi(sql_, "tarifi_reference", KeyLayout::PrimaryKey, rows);
    applyReferenceUpdate(sql_, "tarifi_reference");
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows);
    sql_.run(std::string("ALTER TABLE baza.tarifi ENGINE=") + GetParam().engine + ";");

    GeneralLog log(sql_);
    const testing_support::ProgramRun run = runTariffupdate();
    log.stop();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(contentDifference(tableContent(sql_, "tarifi_reference"), tableContent(sql_, "baza")), "");
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));

    const Groups groups = groupsOf(log.commandsOfConnectionsTo({"baza"}));
    ASSERT_GT(groups.writes, 3 * kGroupWrites) << "the fixture gives several groups";
    EXPECT_EQ(groups.startTransaction, 0);
    EXPECT_GT(groups.holds, 1);
    if (!GetParam().commitsInGroups) {
        EXPECT_EQ(groups.autocommitOff, 0);
        EXPECT_EQ(groups.autocommitOn, 0);
        EXPECT_TRUE(groups.committed.empty());
        return;
    }
    EXPECT_EQ(groups.autocommitOff, 1);
    EXPECT_EQ(groups.writesBeforeAutocommitOff, 0u);
    EXPECT_EQ(groups.autocommitOn, 1);
    EXPECT_TRUE(groups.onAfterLastCommit) << "autocommit back on only after the last group's COMMIT";
    EXPECT_EQ(groups.open, 0u);
    EXPECT_EQ(groups.uncommittedHolds, 0) << "a hold let the tables go with its writes uncommitted";
    ASSERT_GE(groups.committed.size(), 2u);
    // One COMMIT a hold, the hold's last statement before it lets the tables go.
    EXPECT_EQ(static_cast<int>(groups.committed.size()), groups.holds);
    for (std::size_t i = 0; i < groups.committed.size(); ++i) EXPECT_TRUE(groups.endsHold[i]) << "group " << i;
}

INSTANTIATE_TEST_SUITE_P(Engines, Engine,
                         ::testing::Values(EngineCase{"MyISAM", false}, EngineCase{"InnoDB", true}),
                         [](const auto& testCase) { return std::string(testCase.param.engine); });

}  // namespace
}  // namespace tariffupdate_test
