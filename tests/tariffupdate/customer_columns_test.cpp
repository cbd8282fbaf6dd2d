// Customers' tarifi tables carry columns the update never meets in the sample:
// generated ones, BIT flags, text in a character set the connection cannot carry,
// approximate numbers, timestamps the server moves on every write. For each such
// column in each key layout, one run must keep its copy, merge every code, and leave
// tarifi row for row as the set-based reference update leaves the same table, the
// added column's values byte for byte included.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"
#include "tests/tariffupdate/summary_output.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

struct ColumnCase {
    std::string name;
    std::string addColumns;  // ALTER TABLE tarifi ... (after ADD)
    std::string fillValues;  // statements on tarifi giving the column values
    std::string compared;    // the added columns as compared, byte for byte
};

// 'ő.€' in utf8mb4: neither character exists in Windows-1251.
const char* const kOutsideCp1251 = "_utf8mb4 X'C5912EE282AC'";

const ColumnCase kColumnCases[] = {
    {"GeneratedVirtualAndStored",
     "ADD COLUMN g INT AS (ddv*2) VIRTUAL, ADD COLUMN gs INT AS (ddv + y2019) STORED", "",
     "g, gs"},
    {"Bit", "ADD COLUMN flags BIT(5) NOT NULL DEFAULT b'0'", "UPDATE tarifi SET flags=b'00101' WHERE id % 3 <> 0",
     "flags+0"},
    {"TextOutsideCp1251", "ADD COLUMN note VARCHAR(20) CHARACTER SET utf8mb4 NULL",
     std::string("UPDATE tarifi SET note=") + kOutsideCp1251, "HEX(note)"},
    {"Float", "ADD COLUMN koef FLOAT DEFAULT 0.1, ADD COLUMN d DOUBLE DEFAULT 1e-7", "", "HEX(koef), HEX(d)"},
    // The server moves it on every write, the reference's as the program's: only its
    // presence is what the case is about.
    {"OnUpdateTimestamp",
     "ADD COLUMN changed TIMESTAMP NOT NULL DEFAULT '2019-06-01 00:00:00' ON UPDATE CURRENT_TIMESTAMP", "", ""},
};

struct CustomerCase {
    ColumnCase column;
    KeyLayout layout;
};

void PrintTo(const CustomerCase& value, std::ostream* out) {
    *out << value.column.name << "/" << layoutName(value.layout);
}

// Before the update (and in its copy), or after it with the 2020 columns.
ResultRows content(const SqlClient& sql, const std::string& table, const ColumnCase& column, bool updated) {
    std::string columns = "id, tarifa, tar1, tar2, tar3, tar4, HEX(opis), stapka, em, ddv, y2019, vaziod, vazido";
    if (updated) columns += ", y2020, cs2019, em2019";
    if (!column.compared.empty()) columns += ", " + column.compared;
    return sql.rows("SELECT " + columns + " FROM " + table + " ORDER BY tarifa, id, HEX(opis)");
}

class CustomerColumns : public TariffupdateTest, public ::testing::WithParamInterface<CustomerCase> {
protected:
    void SetUp() override {
        TariffupdateTest::SetUp();
        // Over 400 rows of listed codes; without a key every lookup reads them all.
        const std::vector<TarifiRow> rows = fixtureRows(460);
        for (const char* database : {"baza", "tarifi_reference"}) {
            createDatabaseWithTarifi(sql_, database, GetParam().layout, rows);
            std::string script = std::string("USE `") + database + "`; ALTER TABLE tarifi " +
                                 GetParam().column.addColumns + ";";
            if (!GetParam().column.fillValues.empty()) script += GetParam().column.fillValues + ";";
            sql_.run(script);
        }
        applyReferenceUpdate(sql_, "tarifi_reference");
    }
    void TearDown() override {
        sql_.run("DROP DATABASE IF EXISTS tarifi_reference;");
        TariffupdateTest::TearDown();
    }
};

TEST_P(CustomerColumns, OneRunKeepsItsCopyAndMergesEveryCodeAsTheReference) {
    const std::string before = sql_.value("SELECT COUNT(*) FROM baza.tarifi");
    const ResultRows original = content(sql_, "baza.tarifi", GetParam().column, false);
    const ProgramRun run = runTariffupdate();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(summaryStates(run.out), "baza updated, baza1 absent") << run.out;
    EXPECT_EQ(contentDifference(content(sql_, "tarifi_reference.tarifi", GetParam().column, true),
                                content(sql_, "baza.tarifi", GetParam().column, true)),
              "");
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
    // The copy holds every row as it was, the added columns' values included.
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi_before_2020"), before);
    EXPECT_EQ(contentDifference(original, content(sql_, "baza.tarifi_before_2020", GetParam().column, false)), "");
}

std::vector<CustomerCase> customerCases() {
    std::vector<CustomerCase> cases;
    for (const ColumnCase& column : kColumnCases) {
        for (KeyLayout layout : {KeyLayout::PrimaryKey, KeyLayout::IndexOnly, KeyLayout::NoKey}) {
            cases.push_back({column, layout});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CustomerColumns, ::testing::ValuesIn(customerCases()),
                         [](const auto& testCase) {
                             return testCase.param.column.name + "_" + layoutName(testCase.param.layout);
                         });

}  // namespace
}  // namespace tariffupdate_test
