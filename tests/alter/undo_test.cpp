// The copies of the tables alter keeps before their first ALTER, and alter --undo:
// after an undo the four columns' definitions and every value are as before the
// run, given back with ALTER on the live tables (no table is renamed, the copies
// stay); the application's invoices and counters written since stay; a value that
// no longer fits the old definition stops the undo before any change; only a table
// the run changes is copied; a table under a copy's name that is not ours is never
// touched.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/tarifi_fixture.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

const char* const kTables[] = {"korisnik", "profakturi", "sbroj"};

class AlterUndo : public ::testing::Test {
protected:
    AlterUndo() : server_(serverFromEnvironment()), sql_(server_) {}
    void SetUp() override { createGbazaFixture(sql_); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;"); }

    ProgramRun run(const std::vector<std::string>& arguments) const {
        return runConsoleProgram("alter", server_, arguments);
    }

    // The three tables' columns and data, and each one's checksum.
    ResultRows snapshot() const {
        ResultRows rows;
        const ResultRows columns = gbazaColumns(sql_);
        for (const char* table : kTables) {
            for (const auto& row : columnsOf(columns, table)) rows.push_back(row);
            rows.push_back({table, checksum(sql_, std::string("gbaza.") + table)});
        }
        for (const auto& row : gbazaData(sql_)) rows.push_back(row);
        return rows;
    }

    // The tables of gbaza by name and row count.
    ResultRows everyTable() const {
        return sql_.rows("SELECT table_name, table_rows FROM information_schema.tables WHERE table_schema='gbaza'"
                         " ORDER BY table_name");
    }

    ServerAddress server_;
    SqlClient sql_;
};

TEST_F(AlterUndo, GivesBackEveryDefinitionAndValueAndKeepsTheCopies) {
    const ResultRows before = snapshot();
    const ProgramRun alter = run({});
    ASSERT_EQ(alter.exitCode, 0) << alter.out << alter.err;
    for (const char* table : kTables) {
        EXPECT_NE(alter.out.find(std::string("copy: ") + table + " as it was before the alteration kept in " + table +
                                 "_before_alter"),
                  std::string::npos)
            << alter.out;
    }
    const ResultRows altered = snapshot();
    ASSERT_NE(altered, before);
    const ResultRows alteredColumns = gbazaColumns(sql_);

    const ProgramRun preview = run({"--undo", "--dry-run"});
    EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    EXPECT_EQ(preview.out.rfind("gbaza: to-undo (dry run, nothing changed)", 0), 0u) << preview.out;
    EXPECT_EQ(snapshot(), altered);

    const ProgramRun undo = run({"--undo", "--json"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("\"state\": \"undone\""), std::string::npos) << undo.out;
    EXPECT_NE(undo.out.find("\"outcome\": \"definitions-restored\""), std::string::npos) << undo.out;
    EXPECT_EQ(undo.out.find("put"), std::string::npos) << undo.out;
    EXPECT_EQ(snapshot(), before);
    for (const char* table : kTables) {
        EXPECT_FALSE(tableExists(sql_, "gbaza", std::string(table) + "_altered")) << table;
        ResultRows copied = gbazaTableColumns(sql_, std::string(table) + "_before_alter");
        for (auto& column : copied) column[0] = table;
        EXPECT_EQ(copied, columnsOf(gbazaColumns(sql_), table)) << table << ": the copy stays";
    }
    EXPECT_NE(alteredColumns, gbazaColumns(sql_));

    const ProgramRun nothingLeft = run({"--undo"});
    EXPECT_EQ(nothingLeft.exitCode, 0) << nothingLeft.out << nothingLeft.err;
    EXPECT_EQ(nothingLeft.out.rfind("gbaza: nothing-to-undo", 0), 0u) << nothingLeft.out;
    EXPECT_EQ(snapshot(), before);

    // Altered again and undone again, from the same copies.
    ASSERT_EQ(run({}).exitCode, 0);
    EXPECT_EQ(snapshot(), altered);
    const ProgramRun undoneAgain = run({"--undo"});
    ASSERT_EQ(undoneAgain.exitCode, 0) << undoneAgain.out << undoneAgain.err;
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(tableExists(sql_, "gbaza", "korisnik_altered"));
    // Each copy told once, as it ended: given back, not also "to get back".
    for (const char* table : kTables) {
        const std::string line = std::string("  copy: ") + table + ": its columns got back";
        const auto first = undoneAgain.out.find(line);
        EXPECT_NE(first, std::string::npos) << undoneAgain.out;
        EXPECT_EQ(undoneAgain.out.find(std::string("  copy: ") + table + ":", first + 1), std::string::npos)
            << undoneAgain.out;
    }
    EXPECT_EQ(undoneAgain.out.find("to get back"), std::string::npos) << undoneAgain.out;
}

// A customer's korisnik with columns the server computes: the copy takes every
// other column's values and leaves the computing to the server, so the alteration
// and its undo go through with the generated columns as they were.
TEST_F(AlterUndo, GeneratedColumnsOfKorisnikAreLeftToTheServer) {
    // The stored one is computed from brgar, one of the columns alter redefines.
    sql_.run("ALTER TABLE gbaza.korisnik ADD COLUMN dvojno INT AS (CHAR_LENGTH(ime)) VIRTUAL,"
             " ADD COLUMN oznaka VARCHAR(60) AS (CONCAT(ime, '/', brgar)) STORED");
    const std::string columns = "id, HEX(ime), HEX(odobrenie), HEX(brgar), dvojno, HEX(oznaka)";
    const ResultRows rows = sql_.rows("SELECT " + columns + " FROM gbaza.korisnik ORDER BY id");
    const ResultRows before = snapshot();

    const ProgramRun alter = run({});
    ASSERT_EQ(alter.exitCode, 0) << alter.out << alter.err;
    EXPECT_EQ(sql_.rows("SELECT " + columns + " FROM gbaza.korisnik_before_alter ORDER BY id"), rows);
    EXPECT_EQ(sql_.value("SELECT column_type FROM information_schema.columns WHERE table_schema='gbaza'"
                         " AND table_name='korisnik' AND column_name='brgar'"),
              "varchar(30)");
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM gbaza.korisnik"
                         " WHERE dvojno <> CHAR_LENGTH(ime) OR oznaka <> CONCAT(ime, '/', brgar)"),
              "0");

    const ProgramRun undo = run({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(sql_.rows("SELECT " + columns + " FROM gbaza.korisnik ORDER BY id"), rows);
}

// The application goes on working after the alteration: an invoice and the counter.
TEST_F(AlterUndo, TheApplicationsInvoicesAndCountersStay) {
    const ResultRows before = snapshot();
    ASSERT_EQ(run({}).exitCode, 0);
    sql_.run("INSERT INTO gbaza.profakturi VALUES (3, '18/2020', 20.00);"
             "UPDATE gbaza.sbroj SET Sbr='12346' WHERE godina=2019;");

    const ProgramRun undo = run({"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(sql_.value("SELECT rbroj FROM gbaza.profakturi WHERE id=3"), "18/2020");
    EXPECT_EQ(sql_.value("SELECT Sbr FROM gbaza.sbroj WHERE godina=2019"), "12346");
    // Without those two writes, definitions, values and checksums are as before the alteration.
    sql_.run("DELETE FROM gbaza.profakturi WHERE id=3; UPDATE gbaza.sbroj SET Sbr='12345' WHERE godina=2019;");
    EXPECT_EQ(snapshot(), before);
}

// A value written since that the old definition cannot hold: the undo changes
// nothing and names it with the statement that shortens it.
TEST_F(AlterUndo, AValueTheOldDefinitionCannotHoldStopsTheUndoBeforeAnyChange) {
    ASSERT_EQ(run({}).exitCode, 0);
    sql_.run("INSERT INTO gbaza.profakturi VALUES (3, 'INV-2020/000123', 20.00);");
    const ResultRows altered = snapshot();

    const ProgramRun undo = run({"--undo"});
    EXPECT_EQ(undo.exitCode, 1) << undo.out << undo.err;
    EXPECT_NE(undo.err.find("The column gbaza.profakturi.rbroj holds 1 value longer than 8 characters"),
              std::string::npos) << undo.err;
    EXPECT_NE(undo.err.find("UPDATE gbaza.profakturi SET rbroj=LEFT(rbroj, 8) WHERE CHAR_LENGTH(rbroj) > 8"),
              std::string::npos) << undo.err;
    EXPECT_NE(undo.out.find("the undo failed and changed nothing"), std::string::npos) << undo.out;
    EXPECT_EQ(undo.out.find("put"), std::string::npos) << undo.out;
    EXPECT_EQ(snapshot(), altered);
}

TEST_F(AlterUndo, OnlyTheTablesTheRunChangesAreCopied) {
    sql_.run("ALTER TABLE gbaza.sbroj CHANGE COLUMN Sbr Sbr varchar(30) NULL DEFAULT '0'");
    const ResultRows before = snapshot();
    const ProgramRun alter = run({});
    ASSERT_EQ(alter.exitCode, 0) << alter.out << alter.err;
    EXPECT_TRUE(tableExists(sql_, "gbaza", "korisnik_before_alter"));
    EXPECT_TRUE(tableExists(sql_, "gbaza", "profakturi_before_alter"));
    EXPECT_FALSE(tableExists(sql_, "gbaza", "sbroj_before_alter"));

    ASSERT_EQ(run({"--undo"}).exitCode, 0);
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(tableExists(sql_, "gbaza", "sbroj_before_alter"));
}

// Tables under a copy's name that are not a copy of ours.
struct ForeignTable {
    const char* name;
    const char* sql;
};

void PrintTo(const ForeignTable& table, std::ostream* out) { *out << table.name; }

const ForeignTable kForeignTables[] = {
    {"OtherColumns", "CREATE TABLE gbaza.sbroj_before_alter (note varchar(20));"
                     "INSERT INTO gbaza.sbroj_before_alter VALUES ('kept by hand')"},
    {"AHandMadeCopy", "CREATE TABLE gbaza.profakturi_before_alter LIKE gbaza.profakturi;"
                      "INSERT INTO gbaza.profakturi_before_alter SELECT * FROM gbaza.profakturi"},
};

class AlterForeignCopy : public AlterUndo, public ::testing::WithParamInterface<ForeignTable> {};

TEST_P(AlterForeignCopy, StopsTheRunBeforeAnyChangeAndIsLeftAlone) {
    sql_.run(GetParam().sql);
    const ResultRows before = snapshot();
    const ResultRows everyColumn = everyTable();

    const ProgramRun alter = run({});
    EXPECT_EQ(alter.exitCode, 1) << alter.out;
    EXPECT_NE(alter.out.find("is not the copy this program keeps"), std::string::npos) << alter.out;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(everyTable(), everyColumn);  // no copy made either

    const ProgramRun undo = run({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_NE(undo.out.find("is not a copy made by alter: left alone"), std::string::npos) << undo.out;
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(everyTable(), everyColumn);
}

INSTANTIATE_TEST_SUITE_P(Tables, AlterForeignCopy, ::testing::ValuesIn(kForeignTables),
                         [](const auto& table) { return std::string(table.param.name); });

TEST_F(AlterUndo, WithoutCopiesThereIsNothingToUndo) {
    const ProgramRun alter = run({"--no-backup"});
    ASSERT_EQ(alter.exitCode, 0) << alter.out << alter.err;
    EXPECT_NE(alter.out.find("no copy of korisnik kept (no-backup)"), std::string::npos) << alter.out;
    const ResultRows altered = snapshot();
    for (const char* table : kTables) EXPECT_FALSE(tableExists(sql_, "gbaza", std::string(table) + "_before_alter"));

    const ProgramRun undo = run({"--undo"});
    EXPECT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    EXPECT_EQ(undo.out.rfind("gbaza: nothing-to-undo", 0), 0u) << undo.out;
    EXPECT_NE(undo.out.find("no copy to undo from"), std::string::npos) << undo.out;
    EXPECT_EQ(snapshot(), altered);
}

}  // namespace
}  // namespace alter_test
