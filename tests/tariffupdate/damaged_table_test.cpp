// An update cut short on a MyISAM tarifi whose server stopped in the middle of a
// write: the table may hold rows in its data file that its index does not know, or
// be marked as crashed. The next start checks the table before it builds on it and
// stops before any change, naming REPAIR TABLE; once the table is repaired, a start
// finishes the update. The damage is made as a crash leaves it: rows written to the
// data file while the index file on disk stays as it was before them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;

namespace {

enum class Mark { RunRecord, StagingTable };          // what says an update is unfinished
enum class Damage { RowsMissingFromIndex, MarkedAsCrashed };

struct DamagedCase {
    const char* name;
    Mark mark;
    Damage damage;
    bool dryRun;
};

const DamagedCase kDamagedCases[] = {
    {"RunRecordRowsMissingFromIndex", Mark::RunRecord, Damage::RowsMissingFromIndex, false},
    {"StagingTableMarkedAsCrashed", Mark::StagingTable, Damage::MarkedAsCrashed, false},
    {"DryRunRowsMissingFromIndex", Mark::RunRecord, Damage::RowsMissingFromIndex, true},
};

void PrintTo(const DamagedCase& value, std::ostream* out) { *out << value.name; }

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DamagedTable : public TariffupdateTest, public ::testing::WithParamInterface<DamagedCase> {
protected:
    void TearDown() override {
        sql_.run("DROP DATABASE IF EXISTS reference;");
        TariffupdateTest::TearDown();
    }

    std::filesystem::path tableFile(const std::string& extension) const {
        return std::filesystem::path(sql_.value("SELECT @@datadir")) / "baza" / ("tarifi." + extension);
    }

    // Fifty rows more in the data file; the index file as it was before them.
    void damageTarifi() const {
        sql_.run("FLUSH TABLES baza.tarifi;");
        const std::string indexBefore = fileBytes(tableFile("MYI"));
        sql_.run("USE baza; CREATE TEMPORARY TABLE late SELECT * FROM baza.tarifi ORDER BY id LIMIT 50;"
                 "UPDATE late SET id = id + 100000; INSERT INTO baza.tarifi SELECT * FROM late;"
                 "FLUSH TABLES baza.tarifi;");
        std::ofstream(tableFile("MYI"), std::ios::binary | std::ios::trunc) << indexBefore;
        sql_.run("FLUSH TABLES baza.tarifi;");
        // A check of the server's own marks the table as crashed, as the server does
        // when it finds the damage itself.
        if (GetParam().damage == Damage::MarkedAsCrashed) sql_.rows("CHECK TABLE baza.tarifi");
    }
};

TEST_P(DamagedTable, StopsBeforeAnyChangeUntilRepairedThenFinishes) {
    const DamagedCase& damaged = GetParam();
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(300));
    if (damaged.mark == Mark::RunRecord) recordUnfinishedRun(sql_, "baza");
    if (damaged.mark == Mark::StagingTable) leaveStagingTable(sql_, "baza", "");
    damageTarifi();
    const std::string dataBefore = fileBytes(tableFile("MYD"));
    const ResultRows tablesBefore = sql_.rows("SHOW TABLES FROM baza");
    const ResultRows recordBefore =
        damaged.mark == Mark::RunRecord ? tableContent(sql_, "baza", "tariffupdate_runs") : ResultRows{};

    const ProgramRun stopped = testing_support::runConsoleProgram(
        "tariffupdate", server_, damaged.dryRun ? std::vector<std::string>{"--dry-run"} : std::vector<std::string>{});
    EXPECT_EQ(stopped.exitCode, 1) << stopped.err;
    EXPECT_NE(stopped.err.find("The table baza.tarifi is damaged"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("REPAIR TABLE baza.tarifi"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.out.find("mariadb-check --auto-repair"), std::string::npos) << stopped.out;
    // The dry run's summary says only that it changed nothing after the error.
    if (!damaged.dryRun) {
        EXPECT_NE(stopped.out.find("start finishes the update"), std::string::npos) << stopped.out;
    }
    EXPECT_EQ(fileBytes(tableFile("MYD")), dataBefore);
    EXPECT_EQ(sql_.rows("SHOW TABLES FROM baza"), tablesBefore);
    if (damaged.mark == Mark::RunRecord) {
        EXPECT_EQ(tableContent(sql_, "baza", "tariffupdate_runs"), recordBefore);
    }

    sql_.run("REPAIR TABLE baza.tarifi;");
    sql_.run("CREATE DATABASE reference; CREATE TABLE reference.tarifi LIKE baza.tarifi;"
             "INSERT INTO reference.tarifi SELECT * FROM baza.tarifi;");
    applyReferenceUpdate(sql_, "reference");
    const ProgramRun finished = runTariffupdate();
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(contentDifference(tableContent(sql_, "reference"), tableContent(sql_, "baza")), "");
    EXPECT_EQ(sql_.value("SELECT state FROM baza.tariffupdate_runs ORDER BY id DESC LIMIT 1"), "finished");
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedTable, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
