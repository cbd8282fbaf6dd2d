// The copy of tarifi kept before the update and --undo: where the application wrote
// nothing since, an undo gives back tarifi exactly as it was before the first run
// (CHECKSUM TABLE and the whole sorted content), also after a run that was cut and
// then finished by a second start; no table is renamed and the copy stays; a table
// under the copy's name that is not ours is never touched; without a copy there is
// no undo: the update stays in place, and the undo says it cannot take it back.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include "tests/support/background_program.h"
#include "tests/support/console_program.h"
#include "tests/support/merge_progress.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

const char* const kDatabases[] = {"baza", "baza1"};

// What a database's tarifi held at one moment.
struct TarifiState {
    std::string checksum;
    ResultRows content;
};

class Undo : public TariffupdateTest {
protected:
    void createBothDatabases() {
        static const std::vector<TarifiRow> rows = fixtureRows(2000);
        createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows);
        createDatabaseWithTarifi(sql_, "baza1", KeyLayout::IndexOnly, rows);
        sql_.run("ALTER TABLE baza.tarifi COMMENT='tariff of the company'");
    }

    TarifiState state(const std::string& database, const std::string& table = "tarifi") const {
        return {checksum(sql_, database + "." + table), tableContent(sql_, database, table)};
    }

    void expectState(const TarifiState& expected, const std::string& database,
                     const std::string& table = "tarifi") const {
        const TarifiState actual = state(database, table);
        EXPECT_EQ(actual.checksum, expected.checksum) << database << "." << table;
        EXPECT_EQ(contentDifference(expected.content, actual.content), "") << database << "." << table;
    }

    std::string comment(const std::string& database, const std::string& table) const {
        return sql_.value("SELECT table_comment FROM information_schema.tables WHERE table_schema='" + database +
                          "' AND table_name='" + table + "'");
    }

    ProgramRun run(const std::vector<std::string>& arguments) const {
        return runConsoleProgram("tariffupdate", server_, arguments);
    }

    // Starts an update and kills it once the condition holds (or once the program ends,
    // which the test then reports), and waits for its lock to be freed.
    void killWhen(const std::function<bool()>& condition) {
        BackgroundProgram program(consoleCommand("tariffupdate", server_), consoleEnvironment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (program.running() && !condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(program.kill()) << "the run ended before it could be cut (exit code " << program.exitCode() << ")";
        waitForRunLockFree(deadline);
    }
};

TEST_F(Undo, GivesBackTarifiAsItWasAndASecondRunUpdatesItAgain) {
    createBothDatabases();
    const TarifiState before[] = {state("baza"), state("baza1")};

    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    for (const char* database : kDatabases) {
        EXPECT_NE(update.out.find("kept in tarifi_before_2020"), std::string::npos) << update.out;
        EXPECT_TRUE(columnExists(sql_, database, "y2020")) << database;
    }
    expectState(before[0], "baza", "tarifi_before_2020");
    expectState(before[1], "baza1", "tarifi_before_2020");
    const TarifiState updated[] = {state("baza"), state("baza1")};

    const ProgramRun preview = run({"--undo", "--dry-run"});
    EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    EXPECT_NE(preview.out.find("baza: to-undo (dry run, nothing changed)"), std::string::npos) << preview.out;
    EXPECT_NE(preview.out.find("rows the application wrote since, to keep as it left them: 0"), std::string::npos)
        << preview.out;
    EXPECT_EQ(preview.out.find("put back"), std::string::npos) << preview.out;
    expectState(updated[0], "baza");
    EXPECT_TRUE(tableExists(sql_, "baza", "tarifi_before_2020"));

    const ProgramRun undo = run({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("baza: undone"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("baza1: undone"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("columns y2020, cs2019, em2019 dropped: yes"), std::string::npos) << undo.out;
    for (std::size_t i = 0; i < std::size(kDatabases); ++i) {
        expectState(before[i], kDatabases[i]);
        EXPECT_FALSE(columnExists(sql_, kDatabases[i], "y2020")) << kDatabases[i];
        // The copy stays, the safety net until the administrator drops it; nothing was renamed.
        expectState(before[i], kDatabases[i], "tarifi_before_2020");
        EXPECT_FALSE(tableExists(sql_, kDatabases[i], "tarifi_2020")) << kDatabases[i];
    }
    EXPECT_EQ(comment("baza", "tarifi"), "tariff of the company");

    const ProgramRun again = run({});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("baza: updated"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("baza1: updated"), std::string::npos) << again.out;
    expectState(updated[0], "baza");
    expectState(updated[1], "baza1");

    // The new update made its copy afresh, and its undo takes it back as the first.
    const ProgramRun secondUndo = run({"--undo"});
    ASSERT_EQ(secondUndo.exitCode, 0) << secondUndo.out << secondUndo.err;
    expectState(before[0], "baza");
    expectState(before[1], "baza1");

    const ProgramRun nothingLeft = run({"--undo", "--json"});
    EXPECT_EQ(nothingLeft.exitCode, 0) << nothingLeft.out << nothingLeft.err;
    EXPECT_NE(nothingLeft.out.find("\"state\": \"nothing-to-undo\""), std::string::npos) << nothingLeft.out;
    EXPECT_NE(nothingLeft.out.find("\"changed\": false"), std::string::npos) << nothingLeft.out;
    expectState(before[0], "baza");
}

// Where a run is cut before a second start finishes it.
struct Cut {
    const char* name;
    std::function<bool(const Undo&, const SqlClient&)> when;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

bool copyHasRows(const SqlClient& sql) {
    try {
        return sql.value("SELECT COUNT(*) > 0 FROM baza.tarifi_before_2020") == "1";
    } catch (const std::runtime_error&) {
        return false;  // not created yet
    }
}

const Cut kCuts[] = {
    {"WhileCopying", [](const Undo&, const SqlClient& sql) { return copyHasRows(sql); }},
    {"AfterTheCopyCreated",
     [](const Undo&, const SqlClient& sql) { return tableExists(sql, "baza", "tarifi_before_2020"); }},
    {"InThePrimaryMerge", [](const Undo&, const SqlClient& sql) { return mergeReached(sql, "baza", 300); }},
    {"InTheSecondaryMerge", [](const Undo&, const SqlClient& sql) { return mergeReached(sql, "baza1", 300); }},
};

class UndoAfterCut : public Undo, public ::testing::WithParamInterface<Cut> {};

TEST_P(UndoAfterCut, GivesBackTarifiAsBeforeTheFirstRun) {
    createBothDatabases();
    const TarifiState before[] = {state("baza"), state("baza1")};

    ASSERT_NO_FATAL_FAILURE(killWhen([this] { return GetParam().when(*this, sql_); }));
    const ProgramRun resumed = run({});
    ASSERT_EQ(resumed.exitCode, 0) << resumed.out << resumed.err;
    EXPECT_TRUE(columnExists(sql_, "baza", "y2020"));
    EXPECT_TRUE(columnExists(sql_, "baza1", "y2020"));

    const ProgramRun undo = run({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    expectState(before[0], "baza");
    expectState(before[1], "baza1");
    EXPECT_EQ(comment("baza", "tarifi"), "tariff of the company");
}

INSTANTIATE_TEST_SUITE_P(Cuts, UndoAfterCut, ::testing::ValuesIn(kCuts),
                         [](const auto& cut) { return std::string(cut.param.name); });

// What a run leaves under the copy's name when it is cut while making the copy: the
// next start makes the copy afresh (or fills the empty one) before it changes tarifi.
struct Leftover {
    const char* name;
    const char* sql;  // makes it in baza
};

void PrintTo(const Leftover& leftover, std::ostream* out) { *out << leftover.name; }

const Leftover kLeftovers[] = {
    {"CreatedNotYetMarked", "CREATE TABLE baza.tarifi_before_2020 LIKE baza.tarifi"},
    {"CutWhileCopying",
     "CREATE TABLE baza.tarifi_before_2020 LIKE baza.tarifi;"
     "ALTER TABLE baza.tarifi_before_2020 COMMENT='[tariffupdate: tarifi before the 2020 update, being copied] ';"
     "INSERT INTO baza.tarifi_before_2020 SELECT * FROM baza.tarifi WHERE id < 500"},
    {"CopiedBeforeTarifiChanged",
     "CREATE TABLE baza.tarifi_before_2020 LIKE baza.tarifi;"
     "INSERT INTO baza.tarifi_before_2020 SELECT * FROM baza.tarifi WHERE id < 500;"
     "ALTER TABLE baza.tarifi_before_2020 COMMENT='[tariffupdate: tarifi before the 2020 update] '"},
};

class UndoAfterLeftover : public Undo, public ::testing::WithParamInterface<Leftover> {};

TEST_P(UndoAfterLeftover, CopyIsMadeAfreshBeforeTarifiChanges) {
    createBothDatabases();
    const TarifiState before = state("baza");
    sql_.run(GetParam().sql);

    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    expectState(before, "baza", "tarifi_before_2020");
    const ProgramRun undo = run({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    expectState(before, "baza");
    EXPECT_EQ(comment("baza", "tarifi"), "tariff of the company");
}

INSTANTIATE_TEST_SUITE_P(Leftovers, UndoAfterLeftover, ::testing::ValuesIn(kLeftovers),
                         [](const auto& leftover) { return std::string(leftover.param.name); });

// Tables under the copy's name that are not a copy of ours.
struct ForeignTable {
    const char* name;
    const char* sql;  // makes it in baza
};

void PrintTo(const ForeignTable& table, std::ostream* out) { *out << table.name; }

const ForeignTable kForeignTables[] = {
    {"OtherColumns", "CREATE TABLE baza.tarifi_before_2020 (note varchar(20)) ENGINE=MyISAM;"
                     "INSERT INTO baza.tarifi_before_2020 VALUES ('kept by hand')"},
    {"AHandMadeCopy", "CREATE TABLE baza.tarifi_before_2020 LIKE baza.tarifi;"
                      "INSERT INTO baza.tarifi_before_2020 SELECT * FROM baza.tarifi WHERE id < 50"},
    {"AView", "CREATE VIEW baza.tarifi_before_2020 AS SELECT * FROM baza.tarifi"},
};

class UndoForeignCopy : public Undo, public ::testing::WithParamInterface<ForeignTable> {};

TEST_P(UndoForeignCopy, IsNeverTouchedAndTheUpdateStopsBeforeAnyChange) {
    createBothDatabases();
    sql_.run(GetParam().sql);
    const TarifiState before = state("baza");
    const ResultRows foreign = tableContent(sql_, "baza", "tarifi_before_2020");

    const ProgramRun update = run({});
    EXPECT_EQ(update.exitCode, 1) << update.out;
    EXPECT_NE(update.out.find("baza.tarifi_before_2020 is not the copy this program keeps"), std::string::npos)
        << update.out;
    expectState(before, "baza");
    EXPECT_FALSE(columnExists(sql_, "baza", "y2020"));
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
    EXPECT_EQ(contentDifference(foreign, tableContent(sql_, "baza", "tarifi_before_2020")), "");

    const ProgramRun undo = run({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("is not a copy made by tariffupdate: left alone"), std::string::npos) << undo.out;
    expectState(before, "baza");
    EXPECT_EQ(contentDifference(foreign, tableContent(sql_, "baza", "tarifi_before_2020")), "");
}

INSTANTIATE_TEST_SUITE_P(Tables, UndoForeignCopy, ::testing::ValuesIn(kForeignTables),
                         [](const auto& table) { return std::string(table.param.name); });

// Without a copy the update stays in place, and the undo says so and fails.
TEST_F(Undo, WithoutACopyTheUpdateCannotBeTakenBack) {
    createBothDatabases();
    const ProgramRun update = run({"--no-backup"});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_NE(update.out.find("no copy of tarifi kept (no-backup)"), std::string::npos) << update.out;
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifi_before_2020"));
    EXPECT_FALSE(tableExists(sql_, "baza1", "tarifi_before_2020"));
    const TarifiState updated = state("baza");

    const ProgramRun undo = run({"--undo"});
    EXPECT_EQ(undo.exitCode, 1) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("baza: failed"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("cannot be taken back without a copy"), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("restore tarifi from a backup of baza made before the update"), std::string::npos)
        << undo.out;
    expectState(updated, "baza");
}

}  // namespace
}  // namespace tariffupdate_test
