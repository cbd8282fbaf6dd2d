// The undo and the run record beside the live application, played by a second
// client (the mariadb client) that writes tarifi after the update: the undo takes
// back only the update's own changes and leaves the application's; where the
// application wrote a row the update had changed, its value stays and the row is
// named; the live tarifi keeps its trigger and foreign keys; a finished update is
// never merged again; an undo that cannot get its table changes nothing and says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "tests/support/live_clients.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support
using json = nlohmann::json;

namespace {

// The application inserts a row with this code in kApplicationWrites. The first test reads that
// row's stapka back after the undo, which shows the undo left a row the update never wrote.
const char* const kAppCode = "9999000011";  // a code the 2020 list does not have

// Adds a reference database to the base fixture. It holds tarifi as it was before any update, and
// tests compare the undone baza against it.
class UndoBesideApplication : public TariffupdateTest {
protected:
    void TearDown() override {
        // IF EXISTS lets tests that never called createBaza tear down without an error. Dropping
        // reference first keeps it from outliving the test.
        sql_.run("DROP DATABASE IF EXISTS reference;");
        TariffupdateTest::TearDown();
    }

    // baza alone, and an untouched copy of its tarifi in reference.tarifi.
    void createBaza(KeyLayout layout, const std::string& engine = "MyISAM") {
        // Static, so the 300 fixture rows are built once and reused by every test and layout in
        // the process.
        static const std::vector<TarifiRow> rows = fixtureRows(300);
        createDatabaseWithTarifi(sql_, "baza", layout, rows, engine);
        // This runs before any update, so reference.tarifi becomes the state the undo must return
        // to. CREATE TABLE LIKE copies the columns and indexes, and INSERT ... SELECT copies the
        // rows.
        sql_.run("DROP DATABASE IF EXISTS reference; CREATE DATABASE reference;"
                 "CREATE TABLE reference.tarifi LIKE baza.tarifi; INSERT INTO reference.tarifi SELECT * FROM baza.tarifi;");
    }

    // Runs the tariffupdate console program against the test server with the given arguments.
    ProgramRun run(const std::vector<std::string>& arguments) const {
        return runConsoleProgram("tariffupdate", server_, arguments);
    }

    // Takes the arguments by value, so adding --json never alters the caller's vector. On
    // unparsable output it records a failure and returns an empty object instead of letting
    // json::parse throw.
    json runJson(std::vector<std::string> arguments, int expectedExit) const {
        arguments.push_back("--json");
        const ProgramRun result = run(arguments);
        EXPECT_EQ(result.exitCode, expectedExit) << result.out << result.err;
        EXPECT_TRUE(json::accept(result.out)) << result.out;
        return json::accept(result.out) ? json::parse(result.out) : json::object();
    }

    // Rows of a tarifi, sorted, leaving out the given codes.
    ResultRows rowsWithout(const std::string& table, const std::vector<std::string>& codes) const {
        // Builds a quoted, comma-separated list: codes {"A", "B"} give "'A', 'B'". With no codes
        // the WHERE clause is left out. Callers that pass a table string carrying its own WHERE
        // use this path.
        std::string list;
        for (const std::string& code : codes) list += (list.empty() ? "'" : ", '") + code + "'";
        ResultRows rows = sql_.rows("SELECT * FROM " + table + (list.empty() ? "" : " WHERE tarifa NOT IN (" + list + ")"));
        // Sorting makes the comparison independent of the order the server returns rows in. A
        // table without a key has no defined order.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// The application's writes after the update, to rows whose codes are not in the list.
const char* const kApplicationWrites =
    "INSERT INTO %s (id, tarifa, tar1, tar2, tar3, tar4, opis, stapka, em, ddv, vaziod, vazido) "
    "VALUES (50000, '9999000011', '9999', '00', '00', '11', 'app', 4.4, 'KGM', 18, '2021-01-01', NULL);"
    "UPDATE %s SET stapka=9.9 WHERE tarifa='0101100000';"
    "DELETE FROM %s WHERE tarifa='0101901100';";

std::string applicationWrites(const std::string& table) {
    std::string sql = kApplicationWrites;
    // Each pass replaces the first remaining "%s", so all three statements end up on the given
    // table. For example, "baza.tarifi" turns every %s into baza.tarifi.
    for (std::size_t at; (at = sql.find("%s")) != std::string::npos;) sql.replace(at, 2, table);
    return sql;
}

// Runs each test once per key layout given at instantiation.
class UndoKeepsApplicationWrites : public UndoBesideApplication, public ::testing::WithParamInterface<KeyLayout> {};

TEST_P(UndoKeepsApplicationWrites, TarifiIsAsBeforeTheUpdatePlusTheApplicationsWrites) {
    createBaza(GetParam());
    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    // The same writes go to the updated baza and to the never-updated reference. After the undo,
    // the two must match exactly.
    sql_.run(applicationWrites("baza.tarifi"));
    sql_.run(applicationWrites("reference.tarifi"));

    // Both databases created here have a tarifi, so the report lists two. The first entry is the
    // one expected to be waiting for its undo.
    const json preview = runJson({"--undo", "--dry-run"}, 0);
    ASSERT_EQ(preview["databases"].size(), 2u);
    EXPECT_EQ(preview["databases"][0]["state"], "to-undo");
    // No row is kept as the application's, because the application's writes touched only codes the
    // update did not change.
    EXPECT_EQ(preview["databases"][0]["undo"]["rows_kept"], 0) << preview.dump();
    EXPECT_GT(preview["databases"][0]["undo"]["rows_restored"].get<int>(), 0) << preview.dump();
    // The dry run must leave the update's y2020 column in place.
    EXPECT_TRUE(columnExists(sql_, "baza", "y2020"));

    const json undo = runJson({"--undo"}, 0);
    EXPECT_EQ(undo["databases"][0]["state"], "undone") << undo.dump();
    // The real undo must report exactly what the dry run predicted. The one difference is that its
    // columns are now dropped.
    json foretold = preview["databases"][0]["undo"];
    foretold["columns_dropped"] = true;
    EXPECT_EQ(undo["databases"][0]["undo"], foretold) << undo.dump();
    EXPECT_FALSE(columnExists(sql_, "baza", "y2020"));
    // Whole-database content and the tarifi checksum are both compared. Together they show the
    // application's three writes are still there and every change the update made is gone.
    EXPECT_EQ(contentDifference(tableContent(sql_, "reference"), tableContent(sql_, "baza")), "");
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), checksum(sql_, "reference.tarifi"));
    EXPECT_EQ(sql_.value("SELECT stapka FROM baza.tarifi WHERE tarifa='" + std::string(kAppCode) + "'"), "4.40");
}

// The three key layouts, with test names taken from layoutName.
INSTANTIATE_TEST_SUITE_P(Layouts, UndoKeepsApplicationWrites,
                         ::testing::Values(KeyLayout::PrimaryKey, KeyLayout::IndexOnly, KeyLayout::NoKey),
                         [](const auto& layout) { return layoutName(layout.param); });

// Rows the update changed (a listed row) or inserted (a new code) that the
// application wrote since: the application's values stay and the undo names them.
class UndoKeepsApplicationRates : public UndoBesideApplication, public ::testing::WithParamInterface<KeyLayout> {};

TEST_P(UndoKeepsApplicationRates, TheApplicationsRateStaysAndItsRowsAreNamed) {
    createBaza(GetParam());
    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    // The application writes to one row the update changed (kUpdated) and to one it inserted
    // (kNew).
    sql_.run("UPDATE baza.tarifi SET stapka=7.77 WHERE tarifa='" + story::kUpdated + "';"
             "UPDATE baza.tarifi SET opis='app' WHERE tarifa='" + story::kNew + "';");
    // The table string carries its own WHERE and the code list is empty, so this only reads and
    // sorts the two rows. They are captured before the undo, while they still have the update's
    // added columns.
    const ResultRows written = rowsWithout("baza.tarifi WHERE tarifa IN ('" + story::kUpdated + "', '" + story::kNew + "')", {});

    const ProgramRun preview = run({"--undo", "--dry-run"});
    EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    // The text output names the two kept rows with kNew before kUpdated. The JSON first_kept_codes
    // list at 129 expects the same order.
    EXPECT_NE(preview.out.find("to keep as it left them: 2 (" + story::kNew + ", " + story::kUpdated + ")"),
              std::string::npos) << preview.out;

    const json undo = runJson({"--undo"}, 0);
    const json& baza = undo["databases"][0];
    EXPECT_EQ(baza["undo"]["rows_kept"], 2) << undo.dump();
    EXPECT_EQ(baza["undo"]["first_kept_codes"], json({story::kNew, story::kUpdated})) << undo.dump();
    // The application's rate stays. The undo does not put back the value from before the update.
    EXPECT_EQ(sql_.value("SELECT stapka FROM baza.tarifi WHERE tarifa='" + story::kUpdated + "'"), "7.77");
    EXPECT_EQ(sql_.value("SELECT opis FROM baza.tarifi WHERE tarifa='" + story::kNew + "'"), "app");
    // Every other row is as before the update.
    EXPECT_EQ(contentDifference(rowsWithout("reference.tarifi", {story::kUpdated, story::kNew}),
                                rowsWithout("baza.tarifi", {story::kUpdated, story::kNew})), "");
    // The rows kept are the application's, but for the 2020 columns that went.
    const ResultRows kept = rowsWithout("baza.tarifi WHERE tarifa IN ('" + story::kUpdated + "', '" + story::kNew + "')", {});
    // Kept rows are paired with the written rows by position. Both lists were sorted, and each
    // kept row must equal its written row without the last three values, which the undo dropped.
    ASSERT_EQ(kept.size(), written.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i], std::vector<std::string>(written[i].begin(), written[i].end() - 3)) << i;
    }
}

// Runs the same kept-rate test on the three layouts.
INSTANTIATE_TEST_SUITE_P(Layouts, UndoKeepsApplicationRates,
                         ::testing::Values(KeyLayout::PrimaryKey, KeyLayout::IndexOnly, KeyLayout::NoKey),
                         [](const auto& layout) { return layoutName(layout.param); });

// Counts the triggers defined on the given baza table, returned as text.
std::string triggersOn(const SqlClient& sql, const std::string& table) {
    return sql.value("SELECT COUNT(*) FROM information_schema.triggers WHERE event_object_schema='baza' AND "
                     "event_object_table='" + table + "'");
}

// Counts foreign keys in baza that point at the given table.
std::string foreignKeysTo(const SqlClient& sql, const std::string& table) {
    return sql.value("SELECT COUNT(*) FROM information_schema.referential_constraints WHERE "
                     "constraint_schema='baza' AND referenced_table_name='" + table + "'");
}

// Counts foreign keys that the given table itself declares.
std::string foreignKeysOf(const SqlClient& sql, const std::string& table) {
    return sql.value("SELECT COUNT(*) FROM information_schema.referential_constraints WHERE "
                     "constraint_schema='baza' AND table_name='" + table + "'");
}

TEST_F(UndoBesideApplication, TheLiveTarifiKeepsItsTriggerForeignKeysViewAndGrant) {
    // InnoDB is needed here: the foreign keys below exist only on that engine.
    createBaza(KeyLayout::PrimaryKey, "InnoDB");
    std::string rates = "INSERT INTO baza.vat_rates VALUES (0)";
    // Builds VALUES rows 0 through 30 for ddv. Adding the foreign key to tarifi needs every
    // existing tarifi.ddv to be among them.
    for (int rate = 1; rate <= 30; ++rate) rates += ", (" + std::to_string(rate) + ")";
    // Gives the live tarifi one trigger, one foreign key of its own, one foreign key from declared
    // (row 1 refers to id 1), a view and a grant, so each can be checked after the update and
    // after the undo.
    sql_.run("CREATE TABLE baza.vat_rates (ddv int(2) PRIMARY KEY) ENGINE=InnoDB;" + rates + ";"
             "ALTER TABLE baza.tarifi ADD CONSTRAINT tarifi_vat FOREIGN KEY (ddv) REFERENCES baza.vat_rates (ddv);"
             "CREATE TABLE baza.declared (id int PRIMARY KEY, tarifi_id int NOT NULL,"
             " FOREIGN KEY (tarifi_id) REFERENCES baza.tarifi (id)) ENGINE=InnoDB;"
             "INSERT INTO baza.declared VALUES (1, 1);"
             "CREATE TABLE baza.audit (tarifa varchar(10), stapka decimal(5,2)) ENGINE=InnoDB;"
             "CREATE TRIGGER baza.tarifi_audit AFTER UPDATE ON baza.tarifi FOR EACH ROW "
             "INSERT INTO baza.audit VALUES (NEW.tarifa, NEW.stapka);"
             "CREATE VIEW baza.codes AS SELECT id, tarifa FROM baza.tarifi;"
             "CREATE USER IF NOT EXISTS 'tarifi_reader'@'%'; GRANT SELECT ON baza.tarifi TO 'tarifi_reader'@'%';");
    // Checks that these objects stay on the live tarifi and none appear on tarifi_before_2020. It
    // is called after both program runs.
    const auto expectOnTarifi = [this](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(triggersOn(sql_, "tarifi"), "1");
        EXPECT_EQ(foreignKeysTo(sql_, "tarifi"), "1");
        EXPECT_EQ(foreignKeysOf(sql_, "tarifi"), "1");
        EXPECT_EQ(triggersOn(sql_, "tarifi_before_2020"), "0");
        EXPECT_EQ(foreignKeysTo(sql_, "tarifi_before_2020"), "0");
        // The application's write is audited; a referenced row cannot be deleted.
        const std::string audited = sql_.value("SELECT COUNT(*) FROM baza.audit");
        sql_.run("UPDATE baza.tarifi SET opis=opis WHERE id=1;");
        // The update leaves opis unchanged, yet the trigger must still add exactly one audit row.
        // That shows it fires on the live table.
        EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.audit"), std::to_string(std::stoi(audited) + 1));
        // Deleting id 1 must fail because declared row 1 refers to it. sql_.run reports the server
        // error by throwing.
        EXPECT_THROW(sql_.run("DELETE FROM baza.tarifi WHERE id=1"), std::runtime_error);
        // The view must still read every row of tarifi.
        EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.codes"), sql_.value("SELECT COUNT(*) FROM baza.tarifi"));
        EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM information_schema.table_privileges WHERE "
                             "grantee=\"'tarifi_reader'@'%'\" AND table_schema='baza' AND table_name='tarifi'"),
                  "1");
    };
    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    expectOnTarifi("after the update");
    const ProgramRun undo = run({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    expectOnTarifi("after the undo");
    EXPECT_EQ(contentDifference(tableContent(sql_, "reference"), tableContent(sql_, "baza")), "");
    // Users are server-wide and are not removed with the databases, so the test drops its own.
    sql_.run("DROP USER 'tarifi_reader'@'%';");
}

TEST_F(UndoBesideApplication, AFinishedUpdateIsNeverMergedAgain) {
    createBaza(KeyLayout::PrimaryKey);
    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    // The only row of a listed code goes; a listed row and a row not in the list get other rates.
    sql_.run("DELETE FROM baza.tarifi WHERE tarifa='" + story::kToHalf + "';"
             "UPDATE baza.tarifi SET stapka=7.77 WHERE tarifa='" + story::kUpdated + "';"
             "UPDATE baza.tarifi SET stapka=1.11 WHERE tarifa='" + story::kDropped + "';");
    const ResultRows written = tableContent(sql_, "baza");

    const json preview = runJson({"--dry-run"}, 0);
    // A dry run and a real run must both see the finished run record and leave tarifi alone.
    const json again = runJson({}, 0);
    // Applies the same checks to both summaries through pointers.
    for (const json* summary : {&preview, &again}) {
        const json& baza = (*summary)["databases"][0];
        EXPECT_EQ(baza["state"], "up-to-date") << summary->dump();
        EXPECT_EQ(baza["run_record"]["state"], "finished") << summary->dump();
        // Only the deleted kToHalf counts as a code without its update, and only kUpdated as a
        // rate other than the update's. The rerated kDropped is in neither count.
        EXPECT_EQ(baza["changed_since_update"]["codes_without_update"], 1) << summary->dump();
        EXPECT_EQ(baza["changed_since_update"]["first_codes_without_update"], json({story::kToHalf}));
        EXPECT_EQ(baza["changed_since_update"]["rows_other_rate"], 1) << summary->dump();
        EXPECT_EQ(baza["changed_since_update"]["first_codes_other_rate"], json({story::kUpdated}));
    }
    EXPECT_EQ(again["changed"], false) << again.dump();
    // The real run changed nothing the application wrote.
    EXPECT_EQ(contentDifference(written, tableContent(sql_, "baza")), "");
}

// An update made before the run record existed, with codes of the list unmerged and
// no staging table: a start cannot tell a stopped update from the application's
// later changes, changes nothing and says what to run for either.
TEST_F(UndoBesideApplication, AnUnrecordedUpdateWithUnmergedCodesIsNotGuessedAt) {
    createBaza(KeyLayout::PrimaryKey);
    // Updates baza without the program, so no run record exists. Deleting the kToHalf row then
    // leaves a listed code unmerged.
    applyReferenceUpdate(sql_, "baza");
    sql_.run("DELETE FROM baza.tarifi WHERE tarifa='" + story::kToHalf + "';");
    const ResultRows before = tableContent(sql_, "baza");

    const ProgramRun start = run({});
    // The start must refuse with exit code 1, change no row and create no run-record table.
    EXPECT_EQ(start.exitCode, 1) << start.out << start.err;
    EXPECT_NE(start.out.find("nothing was changed in baza"), std::string::npos) << start.out;
    EXPECT_NE(start.err.find("record it as unfinished"), std::string::npos) << start.err;
    EXPECT_EQ(contentDifference(before, tableContent(sql_, "baza")), "");
    EXPECT_FALSE(tableExists(sql_, "baza", "tariffupdate_runs"));

    // As the message says: recorded as finished, the next start leaves tarifi as it is.
    const std::string message = start.err;
    // The error message carries SQL for recording the update as finished. This locates that part
    // of the message.
    const auto from = message.find("if the update had finished, record that instead, and starts leave tarifi as it "
                                   "is: ");
    ASSERT_NE(from, std::string::npos) << message;
    // Keeps the text from the first CREATE TABLE after the phrase through "'finished')". The + 11
    // is the length of "'finished')".
    std::string statements = message.substr(message.find("CREATE TABLE", from));
    statements = statements.substr(0, statements.find("'finished')") + 11);
    // A semicolon closes the last statement before it runs.
    sql_.run(statements + ";");
    const ProgramRun recorded = run({});
    EXPECT_EQ(recorded.exitCode, 0) << recorded.out << recorded.err;
    // With the run recorded as finished, a start reports up-to-date and leaves the rows as they
    // were.
    EXPECT_NE(recorded.out.find("baza: up-to-date"), std::string::npos) << recorded.out;
    EXPECT_EQ(contentDifference(before, tableContent(sql_, "baza")), "");
}

TEST_F(UndoBesideApplication, AnUndoThatCannotGetTarifiChangesNothingAndSaysSo) {
    createBaza(KeyLayout::PrimaryKey);
    const ProgramRun update = run({});
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    const ResultRows updated = tableContent(sql_, "baza");
    // From a second connection, holds a read lock on baza.tarifi for up to 60 seconds. It lives to
    // the end of the test, so both undo runs find the table locked.
    const BlockingClient blocker(sql_, Blocker::LockTablesRead, "baza.tarifi", std::chrono::seconds(60));
    for (const bool asJson : {false, true}) {
        // The program's 4-second lock wait ends long before the blocker lets go.
        std::vector<std::string> arguments{"--undo", "--lock-wait-timeout=4"};
        if (asJson) arguments.push_back("--json");
        const ProgramRun undo = run(arguments);
        EXPECT_EQ(undo.exitCode, 1) << undo.out << undo.err;
        // Neither spelling of "put back" may appear, because no row was given back.
        EXPECT_EQ(undo.out.find("put back"), std::string::npos) << undo.out;
        EXPECT_EQ(undo.out.find("put-back"), std::string::npos) << undo.out;
        EXPECT_NE(undo.out.find("the undo failed and changed nothing in baza"), std::string::npos) << undo.out;
        EXPECT_NE(undo.out.find("locking tarifi for the undo"), std::string::npos) << undo.out;
        if (asJson) {
            // This text match also depends on the JSON output's spacing.
            EXPECT_NE(undo.out.find("\"changed\": false"), std::string::npos) << undo.out;
        }
    }
    EXPECT_EQ(contentDifference(updated, tableContent(sql_, "baza")), "");
    // The failed undo also left the y2020 column in place.
    EXPECT_TRUE(columnExists(sql_, "baza", "y2020"));
}

}  // namespace
}  // namespace tariffupdate_test
