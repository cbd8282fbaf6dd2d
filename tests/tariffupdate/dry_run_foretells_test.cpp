// What the dry run says of a customer's tarifi before the merge's figures: the
// columns its copy leaves to the server, and how the write-back would find rows
// again where the table has no primary key. For each case the dry run ends well,
// changes nothing, and names what the run would do.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

struct ForetoldCase {
    const char* name;
    KeyLayout layout;
    std::string addColumns;  // ALTER TABLE tarifi ... (after ADD); empty for none
    std::string fillValues;  // a statement on tarifi; empty for none
    std::vector<std::string> lines;  // lines the output must hold
    bool identityLine;               // whether it says how rows are found again
};

void PrintTo(const ForetoldCase& value, std::ostream* out) { *out << value.name; }

const std::string kCopyToMake = "  copy: tarifi to be copied first to tarifi_before_2020";
const std::string kEveryColumn =
    "  row identity: no key, so every column but BLOB/TEXT, floating and decimal ones: id, tarifa, tar1, tar2, tar3, "
    "tar4, opis, em, ddv, y2006, y2007, y2008, y2009, y2010, y2011, y2012, y2013, y2014, y2015, y2016, y2017, y2018, "
    "y2019, vaziod, vazido";
const std::string kInexact = " (floating or decimal: never compared, their text may not match the stored value)";

const ForetoldCase kCases[] = {
    {"PrimaryKeySaysNothingMore", KeyLayout::PrimaryKey, "", "", {kCopyToMake + "\n"}, false},
    {"GeneratedColumnsLeftToTheServer", KeyLayout::PrimaryKey,
     "ADD COLUMN g INT AS (ddv*2) VIRTUAL, ADD COLUMN gs INT AS (ddv + y2019) STORED", "",
     {kCopyToMake + ", every column but the generated g, gs (the server computes them)\n"}, false},
    {"IndexesWithoutPrimaryKey", KeyLayout::IndexOnly, "", "",
     {"  row identity: no primary key, so the columns of its indexes: id, tarifa\n"}, true},
    {"BitWithoutKey", KeyLayout::NoKey, "ADD COLUMN flags BIT(5) NOT NULL DEFAULT b'0'",
     "UPDATE tarifi SET flags=b'00101' WHERE id % 3 <> 0",
     {kEveryColumn + ", flags (BIT, as the number it holds), y2020, em2019\n",
      "  row identity leaves out: stapka, cs2019" + kInexact + "\n"},
     true},
    {"TextOutsideCp1251WithoutKey", KeyLayout::NoKey, "ADD COLUMN note VARCHAR(20) CHARACTER SET utf8mb4 NULL",
     "UPDATE tarifi SET note=_utf8mb4 X'C5912EE282AC'",  // 'ő.€': neither is in Windows-1251
     {kEveryColumn + ", note, y2020, em2019\n",
      "  row identity: note (utf8mb4, read as cp1251): left out where a value holds a character cp1251 cannot "
      "carry\n"},
     true},
    {"FloatWithoutKey", KeyLayout::NoKey, "ADD COLUMN koef FLOAT DEFAULT 0.1, ADD COLUMN d DOUBLE DEFAULT 1e-7", "",
     {kEveryColumn + ", y2020, em2019\n", "  row identity leaves out: stapka, koef, d, cs2019" + kInexact + "\n"},
     true},
};

class DryRunForetells : public TariffupdateTest, public ::testing::WithParamInterface<ForetoldCase> {};

TEST_P(DryRunForetells, TheCopyAndTheRowIdentityAndChangesNothing) {
    createDatabaseWithTarifi(sql_, "baza", GetParam().layout, fixtureRows(40));
    if (!GetParam().addColumns.empty()) sql_.run("ALTER TABLE baza.tarifi " + GetParam().addColumns + ";");
    if (!GetParam().fillValues.empty()) sql_.run("USE baza; " + GetParam().fillValues + ";");
    const std::string before = checksum(sql_, "baza.tarifi");

    const ProgramRun preview = runConsoleProgram("tariffupdate", server_, {"--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    for (const std::string& line : GetParam().lines) {
        EXPECT_NE(preview.out.find(line), std::string::npos) << line << preview.out;
    }
    EXPECT_EQ(preview.out.find("row identity") != std::string::npos, GetParam().identityLine) << preview.out;
    // The JSON says the same: the generated columns, and the identity where the text does.
    const ProgramRun json = runConsoleProgram("tariffupdate", server_, {"--dry-run", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.out << json.err;
    const nlohmann::json baza = nlohmann::json::parse(json.out)["databases"][0];
    EXPECT_EQ(baza["generated_columns"].size(), GetParam().addColumns.find(" AS (") == std::string::npos ? 0u : 2u);
    EXPECT_EQ(!baza["row_identity"].is_null(), GetParam().identityLine) << json.out;
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifi_before_2020"));
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DryRunForetells, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Two rows of a listed code alike in every column of a table without a key: the run
// would stop there. The dry run says so with the statement that gives each row its
// own identity; once it ran, the dry run foresees no stop.
TEST_F(TariffupdateTest, DryRunGivesTheStatementThatTellsIdenticalRowsApart) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::NoKey, storyRows());
    sql_.run("INSERT INTO baza.tarifi SELECT * FROM baza.tarifi WHERE tarifa='" + story::kUpdated + "';");
    const std::string before = checksum(sql_, "baza.tarifi");

    const ProgramRun stops = runConsoleProgram("tariffupdate", server_, {"--dry-run"});
    EXPECT_EQ(stops.exitCode, 1) << stops.out << stops.err;
    const std::string fix = "ALTER TABLE baza.tarifi ADD COLUMN tarifi_id INT UNSIGNED NOT NULL AUTO_INCREMENT "
                            "PRIMARY KEY FIRST";
    EXPECT_NE(stops.err.find("of baza.tarifi whose rows cannot be told apart"), std::string::npos) << stops.err;
    EXPECT_NE(stops.err.find(story::kUpdated + ". At each"), std::string::npos) << stops.err;
    EXPECT_NE(stops.err.find("avoids these stops: " + fix + ". Nothing was changed (dry run)"), std::string::npos)
        << stops.err;
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);

    sql_.run(fix + ";");
    const ProgramRun clear = runConsoleProgram("tariffupdate", server_, {"--dry-run"});
    EXPECT_EQ(clear.exitCode, 0) << clear.out << clear.err;
    EXPECT_EQ(clear.out.find("row identity"), std::string::npos) << clear.out;
}

}  // namespace
}  // namespace tariffupdate_test
