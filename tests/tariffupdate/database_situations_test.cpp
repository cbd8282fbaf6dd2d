// The situations the two databases can be in when the program starts: which
// database gets updated, which is left alone, how the program ends, and which of the
// run's statements reach the server.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/general_log.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/merge_log.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"
#include "tests/tariffupdate/summary_output.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

constexpr std::size_t kListSize = 9835;
const std::string kJunkCode = "9999999999";  // in a staging table left over, never in the list

enum class State {
    Missing,      // no such database (baza1 only)
    NoTarifi,     // the database without a table tarifi
    NoTarifiStagingLeft,  // without tarifi, and a staging table an earlier start left
    Fresh,        // a 2019 tarifi
    StagingLeft,  // a 2019 tarifi and a staging table from a run that failed before extending it
    StagingDropped,  // tarifi extended by a run that failed before merging (and recorded so), its staging table dropped since
    Updated,      // tarifi already brought to 2020
    ForeignFresh,    // a 2019 tarifi beside a table tarifa2020 of someone else's
    ForeignUpdated,  // tarifi already brought to 2020 beside a table tarifa2020 of someone else's
};

bool hasForeignTable(State state) { return state == State::ForeignFresh || state == State::ForeignUpdated; }

struct Situation {
    const char* name;
    State primary;
    State secondary;
    int exitCode;
    const char* errorOutput;
    const char* states;  // each database's result as the summary names it
    // What the run sends: drops of the staging table, creations of it, reloads of one
    // left over, extensions of tarifi, copies of the 2019 values, select-database to
    // baza1, lookups.
    int drops;
    std::size_t creates;
    int empties, extensions, copies2019, selectsBaza1;
    std::size_t lookups;
};

const char* const kForeignPrimary =
    "tariffupdate: The table baza.tarifa2020 is not the staging table of this program (its columns differ): it was "
    "left as it is and nothing was changed in baza. Rename or remove that table, then start the program again.\n";
const char* const kForeignSecondary =
    "tariffupdate: The table baza1.tarifa2020 is not the staging table of this program (its columns differ): it "
    "was left as it is and nothing was changed in baza1. Rename or remove that table, then start the program "
    "again.\n";

const char* const kNoTarifiPrimary =
    "tariffupdate: The database baza has no table tarifi (baza.tarifi does not exist): nothing was updated in baza. "
    "Restore baza.tarifi, then start the program again.\n";
const char* const kNoTarifiSecondary =
    "tariffupdate: The database baza1 has no table tarifi (baza1.tarifi does not exist): nothing was updated in "
    "baza1. Restore baza1.tarifi, then start the program again.\n";
const char* const kNoTarifiSecondaryCleared =
    "tariffupdate: The database baza1 has no table tarifi (baza1.tarifi does not exist): nothing was updated in "
    "baza1 and the staging table tarifa2020 an earlier start left there was removed. Restore baza1.tarifi, then "
    "start the program again.\n";

const Situation kSituations[] = {
    {"NoSecondaryFresh", State::Fresh, State::Missing, 0, "", "baza updated, baza1 absent", 1, 1, 0, 1, 1, 0, kListSize},
    {"NoSecondaryUpdated", State::Updated, State::Missing, 0, "", "baza up-to-date, baza1 absent", 1, 0, 0, 0, 0, 0, 0},
    {"NoSecondaryStagingLeft", State::StagingLeft, State::Missing, 0, "", "baza updated, baza1 absent", 1, 0, 1, 1, 1, 0, kListSize},
    {"BothFresh", State::Fresh, State::Fresh, 0, "", "baza updated, baza1 updated", 2, 2, 0, 2, 2, 1, 2 * kListSize},
    {"PrimaryUpdatedSecondaryFresh", State::Updated, State::Fresh, 0, "", "baza up-to-date, baza1 updated", 2, 1, 0, 1, 1, 1, kListSize},
    {"PrimaryFreshSecondaryUpdated", State::Fresh, State::Updated, 0, "", "baza updated, baza1 up-to-date", 1, 1, 0, 1, 1, 0, kListSize},
    {"BothUpdated", State::Updated, State::Updated, 0, "", "baza up-to-date, baza1 up-to-date", 1, 0, 0, 0, 0, 0, 0},
    {"SecondaryStagingLeft", State::Updated, State::StagingLeft, 0, "", "baza up-to-date, baza1 updated", 2, 0, 1, 1, 1, 1, kListSize},
    // Having the 2020 columns is not enough to be up to date: the codes not merged are.
    {"PrimaryStagingDropped", State::StagingDropped, State::Missing, 0, "", "baza resumed, baza1 absent", 1, 1, 0, 0, 1, 0, kListSize},
    {"SecondaryStagingDropped", State::Updated, State::StagingDropped, 0, "", "baza up-to-date, baza1 resumed", 2, 1, 0, 0, 1, 1, kListSize},
    // A database without tarifi is found before anything is made in it.
    {"PrimaryWithoutTarifi", State::NoTarifi, State::Fresh, 1, kNoTarifiPrimary, "baza failed", 0, 0, 0, 0, 0, 0, 0},
    {"SecondaryWithoutTarifi", State::Fresh, State::NoTarifi, 1, kNoTarifiSecondary, "baza updated, baza1 failed", 1, 1, 0, 1, 1, 1, kListSize},
    {"SecondaryWithoutTarifiStagingLeft", State::Fresh, State::NoTarifiStagingLeft, 1, kNoTarifiSecondaryCleared,
     "baza updated, baza1 failed", 2, 1, 0, 1, 1, 1, kListSize},
    // A table tarifa2020 that is not the staging table is neither dropped nor taken
    // for the mark of an unfinished update: the database is left alone.
    {"PrimaryForeignTableFresh", State::ForeignFresh, State::Missing, 1, kForeignPrimary, "baza failed", 0, 0, 0, 0, 0, 0, 0},
    {"PrimaryForeignTableUpdated", State::ForeignUpdated, State::Missing, 1, kForeignPrimary, "baza failed", 0, 0, 0, 0, 0, 0, 0},
    {"SecondaryForeignTableUpdated", State::Fresh, State::ForeignUpdated, 1, kForeignSecondary, "baza updated, baza1 failed", 1, 1, 0, 1, 1, 0,
     kListSize},
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Situation& value, std::ostream* out) { *out << value.name; }

void prepare(const SqlClient& sql, const std::string& database, State state) {
    static const std::vector<TarifiRow> rows = fixtureRows(300);
    if (state == State::Missing) return;
    if (state == State::NoTarifi || state == State::NoTarifiStagingLeft) {
        recreateDatabase(sql, database);
        if (state == State::NoTarifiStagingLeft) leaveStagingTable(sql, database, "('" + kJunkCode + "','KGM',99,18)");
        return;
    }
    createDatabaseWithTarifi(sql, database, KeyLayout::PrimaryKey, rows);
    if (state == State::Updated || state == State::ForeignUpdated) applyReferenceUpdate(sql, database);
    if (state == State::StagingDropped) {
        addColumns2020(sql, database);
        recordUnfinishedRun(sql, database);
    }
    if (state == State::StagingLeft) leaveStagingTable(sql, database, "('" + kJunkCode + "','KGM',99,18)");
    if (hasForeignTable(state)) {
        // Three of the staging table's columns, and one of its own.
        sql.run("CREATE TABLE `" + database +
                "`.tarifa2020 (tarifa varchar(10), em varchar(3), cs decimal(5,2), note varchar(20)) ENGINE=MyISAM;"
                "INSERT INTO `" + database + "`.tarifa2020 VALUES ('" + kJunkCode + "','KGM',1,'kept');");
    }
}

std::string foreignTableContent(const SqlClient& sql, const std::string& database) {
    return checksum(sql, database + ".tarifa2020");
}

std::string checksumIfPresent(const SqlClient& sql, const std::string& database) {
    return tableExists(sql, database, "tarifi") ? checksum(sql, database + ".tarifi") : "";
}

// Every listed code is in tarifi with y2020 = 1, and nothing else was merged.
void expectMerged(const SqlClient& sql, const std::string& database) {
    SCOPED_TRACE(database);
    ASSERT_TRUE(columnExists(sql, database, "y2020"));
    EXPECT_EQ(sql.value("SELECT COUNT(DISTINCT tarifa) FROM `" + database + "`.tarifi WHERE y2020=1"),
              std::to_string(kListSize));
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM `" + database + "`.tarifi WHERE tarifa='" + kJunkCode + "'"), "0");
    EXPECT_FALSE(tableExists(sql, database, "tarifa2020"));
}

// What the run left in the database, against its tarifi's checksum before.
void expectEnd(const SqlClient& sql, const std::string& database, State state, const std::string& before) {
    SCOPED_TRACE(database);
    switch (state) {
    case State::Missing: return;
    case State::NoTarifi:
    case State::NoTarifiStagingLeft:
        EXPECT_FALSE(tableExists(sql, database, "tarifi"));
        EXPECT_FALSE(tableExists(sql, database, "tarifa2020")) << "nothing of the update is made or left there";
        return;
    case State::Updated:
    case State::ForeignFresh:
    case State::ForeignUpdated:
        EXPECT_EQ(checksum(sql, database + ".tarifi"), before) << "already updated or left alone";
        return;
    case State::Fresh:
    case State::StagingLeft:
    case State::StagingDropped: expectMerged(sql, database); return;
    }
}

class DatabaseSituations : public TariffupdateTest, public ::testing::WithParamInterface<Situation> {};

TEST_P(DatabaseSituations, EachDatabaseIsUpdatedOnceAndOnlyWhenItNeedsIt) {
    const Situation& situation = GetParam();
    prepare(sql_, "baza", situation.primary);
    prepare(sql_, "baza1", situation.secondary);
    const std::string primaryBefore = checksumIfPresent(sql_, "baza");
    const std::string secondaryBefore = checksumIfPresent(sql_, "baza1");
    const std::string primaryForeign = hasForeignTable(situation.primary) ? foreignTableContent(sql_, "baza") : "";
    const std::string secondaryForeign =
        hasForeignTable(situation.secondary) ? foreignTableContent(sql_, "baza1") : "";

    GeneralLog log(sql_);
    const testing_support::ProgramRun run = runTariffupdate();
    log.stop();
    EXPECT_EQ(run.exitCode, situation.exitCode);
    EXPECT_EQ(run.err, situation.errorOutput);
    EXPECT_EQ(summaryStates(run.out), situation.states) << run.out;

    // The secondary database is reached only when the primary one ended well.
    expectEnd(sql_, "baza", situation.primary, primaryBefore);
    if (situation.exitCode == 0 || situation.secondary != State::Fresh) {
        expectEnd(sql_, "baza1", situation.secondary, secondaryBefore);
    }

    if (hasForeignTable(situation.primary)) {
        EXPECT_EQ(foreignTableContent(sql_, "baza"), primaryForeign);
    }
    if (hasForeignTable(situation.secondary)) {
        EXPECT_EQ(foreignTableContent(sql_, "baza1"), secondaryForeign);
    }

    const std::vector<LoggedCommand> commands = log.commandsOfConnectionsTo({"baza"});
    namespace texts = statement_texts::tariffupdate;
    EXPECT_EQ(countExactly(commands, "Query", texts::kDropStaging), situation.drops);
    EXPECT_EQ(countStartingWith(commands, "Query", "CREATE TABLE `tarifa2020` (\r\n"), static_cast<std::size_t>(situation.creates));
    EXPECT_EQ(countExactly(commands, "Query", texts::kEmptyStaging), situation.empties);
    EXPECT_EQ(countExactly(commands, "Query", texts::kExtendTarifi), situation.extensions);
    const std::size_t copies2019 = countStartingWith(commands, "Query", texts::kCopy2019);
    EXPECT_EQ(copies2019, countStartingWith(commands, "Query", texts::kLockTablesStart))
        << "the 2019 copy goes in one piece per hold of the merge";
    EXPECT_GE(copies2019, static_cast<std::size_t>(situation.copies2019) * texts::kLeastHoldsPerUpdate);
    if (situation.copies2019 == 0) {
        EXPECT_EQ(copies2019, 0u);
    }
    EXPECT_EQ(countExactly(commands, "Init DB", "baza1"), situation.selectsBaza1);
    EXPECT_EQ(lookupCount(commands), situation.lookups);
    EXPECT_EQ(countStartingWith(commands, "Connect", ""), 1u) << "one connection for the whole job";
}

INSTANTIATE_TEST_SUITE_P(Situations, DatabaseSituations, ::testing::ValuesIn(kSituations),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
