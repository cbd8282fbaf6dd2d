// Codes entered twice in a tarifi without a primary key: the two rows agree in every
// column the write-back finds a row by, so its UPDATE matches and changes both and
// the run stops there. The dry run foretells each such stop; every start stops at the
// next such code, naming it, and the start after the last one finishes to the tables
// one update makes. On InnoDB the same: the commit group a stop leaves open is
// committed, so the rows updated alike stay updated and the next start goes past them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

using nlohmann::json;

// The list's codes a quarter, half and three quarters of the way: the stops must lie
// farther apart than the statements the merge keeps on its way (1,024), or one
// start would go past two of them.
std::vector<std::size_t> quarterPlaces() {
    const std::size_t size = tariffupdate::test::embeddedRows().size();
    return {size / 4, size / 2, size * 3 / 4};
}

const std::vector<TarifiRow>& rows() {
    static const std::vector<TarifiRow> fixture = [] {
        std::vector<TarifiRow> all = fixtureRows(400);
        int id = 9001;
        for (const std::size_t at : quarterPlaces()) {
            TarifiRow row = all.back();
            row.id = id++;
            row.code = std::string(tariffupdate::test::embeddedRows()[at].code);
            all.push_back(row);
        }
        return all;
    }();
    return fixture;
}

// Those codes, in list order, with their place in the list (from 1).
std::vector<std::pair<std::string, std::size_t>> twinnedCodes() {
    const auto& list = tariffupdate::test::embeddedRows();
    std::vector<std::pair<std::string, std::size_t>> twins;
    for (const std::size_t at : quarterPlaces()) twins.emplace_back(std::string(list[at].code), at + 1);
    return twins;
}

class TwinRows : public TariffupdateTest, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override {
        sql_.run("DROP DATABASE IF EXISTS tarifi_reference;");
        TariffupdateTest::TearDown();
    }

    // tarifi without a primary key (indexes on id and tarifa, as the application's
    // older tables have), each of the codes entered twice, row for row.
    void createWithTwins(const std::string& database) {
        createDatabaseWithTarifi(sql_, database, KeyLayout::IndexOnly, rows());
        sql_.run("ALTER TABLE `" + database + "`.tarifi ENGINE=" + GetParam() + ";");
        for (const auto& [code, position] : twinnedCodes()) {
            sql_.run("INSERT INTO `" + database + "`.tarifi SELECT * FROM `" + database + "`.tarifi WHERE tarifa='" +
                     code + "';");
        }
    }

    testing_support::ProgramRun start(const std::vector<std::string>& arguments = {}) {
        return testing_support::runConsoleProgram("tariffupdate", server_, arguments);
    }
};

TEST_P(TwinRows, DryRunForetellsEachStopAndEachStartGoesPastOneCode) {
    const auto twins = twinnedCodes();
    createWithTwins("tarifi_reference");
    applyReferenceUpdate(sql_, "tarifi_reference");
    createWithTwins("baza");
    const std::string before = checksum(sql_, "baza.tarifi");

    const testing_support::ProgramRun dry = start({"--dry-run", "--json"});
    EXPECT_EQ(dry.exitCode, 1) << "a dry run that foresees a stop does not end well";
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
    ASSERT_TRUE(json::accept(dry.out)) << dry.out;
    const json forecast = json::parse(dry.out);
    EXPECT_EQ(forecast.value("ok", true), false);
    const json& baza = forecast["databases"][0];
    EXPECT_EQ(baza.value("state", ""), "failed");
    const std::string expected = "The update would stop at 3 codes of baza.tarifi whose rows cannot be told apart "
                                 "(they agree in every column that identifies a row of a table without a primary "
                                 "key): " + twins[0].first + ", " + twins[1].first + ", " + twins[2].first +
                                 ". At each the run updates those rows alike and stops; starting it again goes past "
                                 "that code. A primary key on baza.tarifi avoids these stops: ALTER TABLE baza.tarifi "
                                 "ADD PRIMARY KEY (id), once the rows that share a value of id were each given one "
                                 "of their own. Nothing was changed (dry run)";
    EXPECT_EQ(baza.value("error", ""), expected);
    EXPECT_EQ(baza.value("stopped_at", ""), "merging the 2020 list into tarifi (code " + twins[0].first +
                                                ", number " + std::to_string(twins[0].second) + " of 9835)");

    // Each start stops at the next code foretold, naming it; the one after the last finishes.
    for (const auto& [code, position] : twins) {
        SCOPED_TRACE(code);
        const testing_support::ProgramRun stopped = start();
        EXPECT_EQ(stopped.exitCode, 1);
        EXPECT_EQ(stopped.err.rfind("tariffupdate: Update failed. Found 2 records. The 2 rows of baza.tarifi with "
                                    "the code " + code + " cannot be told apart",
                                    0),
                  0u)
            << stopped.err;
        EXPECT_NE(stopped.err.find("Starting the program again goes past this code"), std::string::npos);
        EXPECT_NE(stopped.out.find("(code " + code + ", number " + std::to_string(position) + " of 9835)"),
                  std::string::npos)
            << stopped.out;
        EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi WHERE tarifa='" + code + "' AND y2020=1"), "2")
            << "both rows were updated alike";
    }
    const testing_support::ProgramRun finished = start();
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(contentDifference(tableContent(sql_, "tarifi_reference"), tableContent(sql_, "baza")), "");
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TwinRows, ::testing::Values("MyISAM", "InnoDB"),
                         [](const auto& engine) { return std::string(engine.param); });

}  // namespace
}  // namespace tariffupdate_test
