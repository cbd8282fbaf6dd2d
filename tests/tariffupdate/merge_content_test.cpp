// One complete update of `baza`, in each key layout of `tarifi`: the whole table must
// come out as the reference update makes it, each rule shows on its named row, and the
// statements for the named codes reach the server as they should.
#include <gtest/gtest.h>

#include <ostream>

#include "rtl/cp1251.h"
#include "tests/support/general_log.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"
#include "tests/tariffupdate/merge_log.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"
#include "tests/tariffupdate/summary_output.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

struct LayoutCase {
    KeyLayout layout;
    std::size_t bulkRows;  // without an index every lookup reads the whole table
};

std::string cp1251(const char* utf8) { return rtl::utf8ToCp1251(utf8); }

// tarifa, segments, opis, stapka, em, ddv, flags 2006-2018 set, y2019, y2020, cs2019,
// em2019, vaziod, vazido of the named rows after the update, ordered by code and id.
ResultRows expectedNamedRows() {
    const std::string newOpis = cp1251("тарифа 2020");
    return {
        {"0101100000", "0101", "10", "00", "00", cp1251("Магариња"), "7.50", "PCS", "18", "13", "1", "0", "7.50", "PCS", "2006-01-01", "2019-12-31"},
        {"0101210000", "0101", "21", "00", "00", newOpis, "0.00", "PCS", "5", "0", "0", "1", "0.00", "", "2020-01-01", "2020-12-31"},
        {"0101291000", "0101", "29", "10", "00", cp1251("Чистокрвни приплодни коњи"), "0.00", "PCS", "5", "12", "1", "1", "3.00", "KGM", "2007-01-01", "2020-12-31"},
        {"0101299000", "0101", "29", "90", "00", cp1251("Коњи за трки"), "0.00", "PCS", "5", "13", "1", "1", "5.00", "KGM", "2006-01-01", "2020-12-31"},
        {"0101299000", "0101", "29", "90", "00", cp1251("Други коњи"), "0.00", "PCS", "5", "7", "1", "1", "5.00", "KGM", "2012-01-01", "2020-12-31"},
        {"0101901100", "0101", "90", "11", "00", cp1251("Мазги"), "2.10", "PCS", "18", "13", "0", "0", "0.00", "", "2006-01-01", "2011-12-31"},
        {"0102101000", "0102", "10", "10", "00", cp1251("Чистокрвни говеда"), "6.00", "PCS", "5", "11", "0", "1", "0.00", "", "NULL", "2020-12-31"},
        {"0907000010", "0907", "00", "00", "10", cp1251("Каранфилче, цело"), "12.50", "KGM", "5", "13", "1", "1", "10.00", "KGM", "2006-01-01", "2020-12-31"},
        {"0907000090", "0907", "00", "00", "90", newOpis, "12.50", "KGM", "5", "0", "0", "1", "0.00", "", "2020-01-01", "2020-12-31"},
    };
}

ResultRows namedRows(const SqlClient& sql) {
    std::string olderFlags = "y2006";
    for (int year = 2007; year <= 2018; ++year) olderFlags += "+y" + std::to_string(year);
    return sql.rows("SELECT tarifa, tar1, tar2, tar3, tar4, opis, stapka, em, ddv, " + olderFlags +
                    ", y2019, y2020, cs2019, em2019, vaziod, vazido FROM baza.tarifi WHERE tarifa IN ('" +
                    story::kUpdated + "','" + story::kTwoRows + "','" + story::kToHalf + "','" +
                    story::kReturns + "','" + story::kDropped + "','" + story::kExpired + "','" + story::kNew +
                    "','" + story::kNewHalf + "') ORDER BY tarifa, id");
}

// Names the case in test listings instead of its bytes.
void PrintTo(const LayoutCase& value, std::ostream* out) { *out << layoutName(value.layout); }

class MergeContent : public TariffupdateTest, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void SetUp() override {
        TariffupdateTest::SetUp();
        // The new columns' defaults matter only where the server refuses an INSERT
        // that leaves out a column without one.
        ASSERT_NE(sql_.value("SELECT @@GLOBAL.sql_mode").find("STRICT_TRANS_TABLES"), std::string::npos);
        const std::vector<TarifiRow> rows = fixtureRows(GetParam().bulkRows);
        createDatabaseWithTarifi(sql_, "baza", GetParam().layout, rows);
        createDatabaseWithTarifi(sql_, "tarifi_reference", GetParam().layout, rows);
        applyReferenceUpdate(sql_, "tarifi_reference");
    }
    void TearDown() override {
        sql_.run("DROP DATABASE IF EXISTS tarifi_reference;");
        TariffupdateTest::TearDown();
    }

    // One run with the general log on; returns the program's statements.
    std::vector<LoggedCommand> loggedRun(const std::string& states = "baza updated, baza1 absent") {
        GeneralLog log(sql_);
        const testing_support::ProgramRun run = runTariffupdate();
        log.stop();
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(summaryStates(run.out), states) << run.out;
        return log.commandsOfConnectionsTo({"baza"});
    }
};

void expectReferenceContent(const SqlClient& sql) {
    EXPECT_EQ(contentDifference(tableContent(sql, "tarifi_reference"), tableContent(sql, "baza")), "");
    EXPECT_FALSE(tableExists(sql, "baza", "tarifa2020"));
}

void expectNamedRows(const SqlClient& sql) {
    const ResultRows expected = expectedNamedRows();
    const ResultRows actual = namedRows(sql);
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "row " << i << ", code " << expected[i][0];
    }
}

void expectMergeStatements(const std::vector<LoggedCommand>& commands) {
    const std::map<std::string, int> looked = lookedUpCodes(commands);
    const auto& staged = tariffupdate::test::embeddedRows();
    EXPECT_EQ(looked.size(), staged.size());
    for (const auto& row : staged) {
        const auto found = looked.find(std::string(row.code));
        ASSERT_TRUE(found != looked.end()) << "never looked up: " << row.code;
        EXPECT_EQ(found->second, 1) << row.code;
    }
    const std::string newOpis = "'" + cp1251("тарифа 2020") + "'";
    EXPECT_EQ(statementsForCode(commands, story::kNew),
              std::vector<std::string>{newCodeInsertText(
                  {"'0101'", "'21'", "'00'", "'00'", newOpis, "'0'", "'PCS'", "'0101210000'", "'5'"})});
    EXPECT_EQ(statementsForCode(commands, story::kNewHalf),
              std::vector<std::string>{newCodeInsertText(
                  {"'0907'", "'00'", "'00'", "'90'", newOpis, "'12.5'", "'KGM'", "'0907000090'", "'5'"})});

    // Two rows with one code: one UPDATE for each, with the same new values.
    const std::vector<std::string> twoRows = statementsForCode(commands, story::kTwoRows);
    ASSERT_EQ(twoRows.size(), 2u);
    EXPECT_NE(twoRows[0], twoRows[1]);
    for (const std::string& statement : twoRows) {
        EXPECT_EQ(statement.rfind("UPDATE `baza`.`tarifi` SET `stapka`=0, `em`='PCS', `ddv`=5, ", 0), 0u)
            << statement;
    }
    const std::vector<std::string> toHalf = statementsForCode(commands, story::kToHalf);
    ASSERT_EQ(toHalf.size(), 1u);
    EXPECT_NE(toHalf[0].find("`stapka`=12.5,"), std::string::npos) << toHalf[0];
}

// One run costs seconds (9,835 lookups), so each run is checked from all sides.
TEST_P(MergeContent, OneRunMergesEveryCodeByTheRules) {
    const std::vector<LoggedCommand> commands = loggedRun();
    {
        SCOPED_TRACE("whole table against the reference update");
        expectReferenceContent(sql_);
    }
    {
        SCOPED_TRACE("named rows");
        expectNamedRows(sql_);
    }
    {
        SCOPED_TRACE("statements of the merge");
        expectMergeStatements(commands);
    }
}

TEST_P(MergeContent, SecondStartChangesNothing) {
    loggedRun();
    const std::string before = checksum(sql_, "baza.tarifi");
    const std::vector<LoggedCommand> commands = loggedRun("baza up-to-date, baza1 absent");
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
    EXPECT_TRUE(lookedUpCodes(commands).empty());
    EXPECT_EQ(testing_support::countStartingWith(commands, "Query", "UPDATE"), 0u);
    EXPECT_EQ(testing_support::countStartingWith(commands, "Query", "insert"), 0u);
    EXPECT_EQ(testing_support::countStartingWith(commands, "Query", "ALTER"), 0u);
    EXPECT_EQ(testing_support::countStartingWith(commands, "Query", "CREATE"), 0u);
}

INSTANTIATE_TEST_SUITE_P(KeyLayouts, MergeContent,
                         ::testing::Values(LayoutCase{KeyLayout::PrimaryKey, 3000},
                                           LayoutCase{KeyLayout::IndexOnly, 3000},
                                           LayoutCase{KeyLayout::NoKey, 200}),
                         [](const auto& testCase) { return layoutName(testCase.param.layout); });

}  // namespace
}  // namespace tariffupdate_test
