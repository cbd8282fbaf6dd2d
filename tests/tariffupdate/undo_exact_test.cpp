// The undo on the columns customers add to tarifi: FLOAT (never compared by its
// text), a TIMESTAMP the server moves on every write (given back with the row) and
// BIT (compared as the number it is) give every row back exactly, none named as the
// application's; a row the update inserted that the application annotated since, or
// that another table refers to (ON DELETE CASCADE), stays and is named; an undo whose
// connection is killed midway says how far it got, in counts the table shows, and a
// new --undo finishes it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <future>
#include <stdexcept>
#include <ostream>
#include <thread>

#include "tests/support/console_program.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support
using json = nlohmann::json;

namespace {

class UndoExact : public TariffupdateTest {
protected:
    ProgramRun run(const std::vector<std::string>& arguments) const {
        return runConsoleProgram("tariffupdate", server_, arguments);
    }

    static json parsed(const ProgramRun& result) {
        EXPECT_TRUE(json::accept(result.out)) << result.out << result.err;
        return json::accept(result.out) ? json::parse(result.out) : json::object();
    }

    void update() const {
        const ProgramRun result = run({});
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    }
};

// A column a customer added to tarifi, with values that show its rule.
struct ColumnCase {
    const char* name;
    const char* sql;  // on baza.tarifi
};

const ColumnCase kColumnCases[] = {
    {"Float", "ALTER TABLE baza.tarifi ADD COLUMN koef FLOAT DEFAULT 0.1, ADD COLUMN tezina DOUBLE NULL;"
              "UPDATE baza.tarifi SET koef=0.1234567, tezina=1/3 WHERE id % 3 = 0"},
    // Set in the past, so that the update's writes move it.
    {"OnUpdateTimestamp", "ALTER TABLE baza.tarifi ADD COLUMN izmeneto TIMESTAMP NOT NULL "
                          "DEFAULT '2019-06-01 10:00:00' ON UPDATE CURRENT_TIMESTAMP;"
                          "UPDATE baza.tarifi SET izmeneto='2019-03-04 05:06:07' WHERE id % 3 = 0"},
    {"Bit", "ALTER TABLE baza.tarifi ADD COLUMN znak BIT(10) NOT NULL DEFAULT b'101';"
            "UPDATE baza.tarifi SET znak=b'1100000001' WHERE id % 3 = 0"},
};

struct ColumnOnLayout {
    ColumnCase column;
    KeyLayout layout;
};

void PrintTo(const ColumnOnLayout& test, std::ostream* out) { *out << test.column.name << layoutName(test.layout); }

std::vector<ColumnOnLayout> columnsOnLayouts() {
    std::vector<ColumnOnLayout> tests;
    for (const ColumnCase& column : kColumnCases) {
        for (KeyLayout layout : {KeyLayout::PrimaryKey, KeyLayout::NoKey}) tests.push_back({column, layout});
    }
    return tests;
}

class UndoOfColumn : public UndoExact, public ::testing::WithParamInterface<ColumnOnLayout> {};

TEST_P(UndoOfColumn, GivesEveryRowBackAndNamesNone) {
    static const std::vector<TarifiRow> rows = fixtureRows(300);
    createDatabaseWithTarifi(sql_, "baza", GetParam().layout, rows);
    sql_.run(GetParam().column.sql);
    const std::string before = checksum(sql_, "baza.tarifi");
    const ResultRows content = tableContent(sql_, "baza");
    ASSERT_NO_FATAL_FAILURE(update());
    ASSERT_NE(checksum(sql_, "baza.tarifi"), before);

    const json preview = parsed(run({"--undo", "--dry-run", "--json"}));
    EXPECT_EQ(preview["databases"][0]["undo"]["rows_kept"], 0) << preview.dump();

    const ProgramRun undo = run({"--undo", "--json"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    const json done = parsed(undo);
    EXPECT_EQ(done["databases"][0]["state"], "undone") << done.dump();
    EXPECT_EQ(done["databases"][0]["undo"]["rows_kept"], 0) << done.dump();
    EXPECT_EQ(done["databases"][0]["undo"]["rows_restored"], preview["databases"][0]["undo"]["rows_restored"]);
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
    EXPECT_EQ(contentDifference(content, tableContent(sql_, "baza")), "");
}

INSTANTIATE_TEST_SUITE_P(Columns, UndoOfColumn, ::testing::ValuesIn(columnsOnLayouts()), [](const auto& test) {
    return std::string(test.param.column.name) + layoutName(test.param.layout);
});

// The application annotates a row the update inserted (story::kNew) in a column of
// its own, and a document of another table refers to another one (story::kNewHalf).
TEST_F(UndoExact, KeepsAndNamesTheAnnotatedRowAndTheReferredRow) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(300), "InnoDB");
    sql_.run("ALTER TABLE baza.tarifi ADD COLUMN napomena varchar(40) NULL");
    const std::string before = checksum(sql_, "baza.tarifi");
    ASSERT_NO_FATAL_FAILURE(update());
    const std::string referred =
        sql_.value("SELECT id FROM baza.tarifi WHERE tarifa='" + story::kNewHalf + "'");
    sql_.run("UPDATE baza.tarifi SET napomena='checked' WHERE tarifa='" + story::kNew + "';"
             "CREATE TABLE baza.dokumenti (id int PRIMARY KEY, tarifi_id int NOT NULL, "
             "FOREIGN KEY (tarifi_id) REFERENCES baza.tarifi (id) ON DELETE CASCADE) ENGINE=InnoDB;"
             "INSERT INTO baza.dokumenti VALUES (1, " + referred + ")");

    const json preview = parsed(run({"--undo", "--dry-run", "--json"}));
    const ProgramRun undo = run({"--undo", "--json"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    const json told = parsed(undo)["databases"][0]["undo"];
    EXPECT_EQ(told["rows_kept"], 1) << told.dump();
    EXPECT_EQ(told["first_kept_codes"], json::array({story::kNew})) << told.dump();
    EXPECT_EQ(told["rows_referenced_kept"], 1) << told.dump();
    EXPECT_EQ(told["first_referenced_codes"], json::array({story::kNewHalf})) << told.dump();
    EXPECT_EQ(told["rows_kept"], preview["databases"][0]["undo"]["rows_kept"]) << preview.dump();
    EXPECT_EQ(told["rows_referenced_kept"], preview["databases"][0]["undo"]["rows_referenced_kept"]);

    EXPECT_EQ(sql_.value("SELECT napomena FROM baza.tarifi WHERE tarifa='" + story::kNew + "'"), "checked");
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi WHERE tarifa='" + story::kNewHalf + "'"), "1");
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.dokumenti"), "1");
    // Without the two kept rows, tarifi is as before the update.
    sql_.run("DELETE FROM baza.dokumenti; DELETE FROM baza.tarifi WHERE tarifa IN ('" + story::kNew + "', '" +
             story::kNewHalf + "')");
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);

    const ProgramRun text = run({"--undo", "--dry-run"});
    EXPECT_NE(text.out.find("nothing-to-undo"), std::string::npos) << text.out;
}

// The undo's connection is killed after its 200th row given back: a trigger the test
// adds makes that write wait for a lock the test holds, before it changes the row.
TEST_F(UndoExact, KilledMidwaySaysHowFarItGotAndANewUndoFinishesIt) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(2000));
    const std::string before = checksum(sql_, "baza.tarifi");
    ASSERT_NO_FATAL_FAILURE(update());
    // Rows that hold their values from before the update in the columns it sets.
    const auto givenBack = [this] {
        return std::stoi(sql_.value(
            "SELECT COUNT(*) FROM baza.tarifi t JOIN baza.tarifi_before_2020 c USING (id) WHERE t.stapka <=> c.stapka "
            "AND t.em <=> c.em AND t.ddv <=> c.ddv AND t.vazido <=> c.vazido"));
    };
    const int givenBackBefore = givenBack();
    const std::string rowsBefore = sql_.value("SELECT COUNT(*) FROM baza.tarifi");
    sql_.run("CREATE TRIGGER baza.stall BEFORE UPDATE ON baza.tarifi FOR EACH ROW "
             "SET @undo_writes = IFNULL(@undo_writes, 0) + 1 + "
             "CASE WHEN IFNULL(@undo_writes, 0) = 199 THEN 0 * GET_LOCK('undo_stall', 600) ELSE 0 END");

    SqlClient holder(server_);
    std::future<void> held = std::async(std::launch::async, [&holder] {
        try {
            holder.value("SELECT GET_LOCK('undo_stall', 0) + SLEEP(600)");
        } catch (const std::runtime_error&) {
        }  // killed once the undo has been cut
    });
    std::string waiting;
    const auto lockDeadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (sql_.value("SELECT IS_USED_LOCK('undo_stall') IS NOT NULL") != "1" &&
           std::chrono::steady_clock::now() < lockDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::future<ProgramRun> undo = std::async(std::launch::async, [this] { return run({"--undo", "--json"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (waiting.empty() && std::chrono::steady_clock::now() < deadline) {
        waiting = sql_.value("SELECT IFNULL(MAX(id), '') FROM information_schema.processlist "
                             "WHERE state='User lock' AND info LIKE 'SET @undo_writes%'");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(waiting.empty()) << "the undo never reached its 200th row";
    sql_.run("KILL " + waiting);
    const ProgramRun cut = undo.get();
    sql_.run("KILL " + sql_.value("SELECT IS_USED_LOCK('undo_stall')"));
    held.wait();
    sql_.run("DROP TRIGGER baza.stall");

    EXPECT_EQ(cut.exitCode, 1) << cut.out << cut.err;
    const json told = parsed(cut)["databases"][0];
    EXPECT_EQ(told["undo"]["rows_restored"], 199) << told.dump();
    EXPECT_EQ(told["undo"]["stopped_midway"], true) << told.dump();
    EXPECT_EQ(parsed(cut)["changed"], true) << cut.out;
    EXPECT_EQ(givenBack() - givenBackBefore, 199);
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi"), rowsBefore);

    const ProgramRun text = run({"--undo", "--dry-run"});
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    const ProgramRun finished = run({"--undo"});
    EXPECT_EQ(finished.exitCode, 0) << finished.out << finished.err;
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
}

}  // namespace
}  // namespace tariffupdate_test
