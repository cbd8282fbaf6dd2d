// A merge that fails at a code in the middle of the list: the run stops with that
// failure as the error box shows it, nothing more goes out than what was already on
// its way, and once the cause is gone a second start finishes to the tables one
// uninterrupted run makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>

#include "tests/support/general_log.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"
#include "tests/tariffupdate/merge_log.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

// The merge sends at most this many statements ahead of the answer it waits for.
constexpr std::size_t kMostInFlight = 1024;

enum class Cause { DuplicatedRow, UpdateTrigger, InsertTrigger };

struct FailureCase {
    const char* name;
    KeyLayout layout;
    Cause cause;
    const char* errorBox;  // what the program writes to standard error; {code}: the failing code
    const char* engine = "MyISAM";  // of baza.tarifi; InnoDB loses the group still open
};

std::string withCode(std::string text, const std::string& code) {
    for (std::size_t at = text.find("{code}"); at != std::string::npos; at = text.find("{code}", at)) {
        text.replace(at, 6, code);
    }
    return text;
}

void PrintTo(const FailureCase& value, std::ostream* out) { *out << value.name; }

const std::vector<TarifiRow>& rows() {
    static const std::vector<TarifiRow> fixture = fixtureRows(600);
    return fixture;
}

// Position in the list of the code the failure is planted on: the middle one of the
// codes that tarifi has (for an update) or lacks (for an insert).
std::size_t middleCode(bool inTarifi) {
    std::set<std::string> present;
    for (const TarifiRow& row : rows()) present.insert(row.code);
    const auto& list = tariffupdate::test::embeddedRows();
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (present.contains(std::string(list[i].code)) == inTarifi) candidates.push_back(i);
    }
    return candidates.empty() ? list.size() : candidates[candidates.size() / 2];
}

// The content without the first column, `id`: new codes inserted ahead of a refused
// one took their auto-increment ids before it.
ResultRows withoutIds(ResultRows content) {
    for (auto& row : content) row.erase(row.begin());
    std::sort(content.begin(), content.end());
    return content;
}

class MergeFailure : public TariffupdateTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void TearDown() override {
        sql_.run("DROP DATABASE IF EXISTS tarifi_reference;");
        TariffupdateTest::TearDown();
    }

    // Plants the cause on the code; returns the SQL that removes it again.
    std::string plant(const std::string& code) {
        switch (GetParam().cause) {
            case Cause::DuplicatedRow:
                sql_.run("INSERT INTO baza.tarifi SELECT * FROM baza.tarifi WHERE tarifa='" + code + "';");
                return "DELETE FROM baza.tarifi WHERE tarifa='" + code + "' LIMIT 1;";
            case Cause::UpdateTrigger:
            case Cause::InsertTrigger: {
                const char* event = GetParam().cause == Cause::UpdateTrigger ? "UPDATE" : "INSERT";
                sql_.run(std::string("DELIMITER //\nCREATE TRIGGER baza.refuse BEFORE ") + event +
                         " ON baza.tarifi FOR EACH ROW BEGIN IF NEW.tarifa='" + code + "' AND NEW.vazido='2020-12-31'" +
                         " THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT='refused by the customer'; END IF; END//\n"
                         "DELIMITER ;\n");
                return "DROP TRIGGER baza.refuse;";
            }
        }
        return "";
    }
};

TEST_P(MergeFailure, StopsWithThatErrorAndASecondStartFinishesTheMerge) {
    const bool update = GetParam().cause != Cause::InsertTrigger;
    const std::size_t position = middleCode(update);
    const auto& list = tariffupdate::test::embeddedRows();
    ASSERT_LT(position, list.size());
    const std::string code(list[position].code);

    createDatabaseWithTarifi(sql_, "tarifi_reference", GetParam().layout, rows());
    applyReferenceUpdate(sql_, "tarifi_reference");
    createDatabaseWithTarifi(sql_, "baza", GetParam().layout, rows());
    sql_.run(std::string("ALTER TABLE baza.tarifi ENGINE=") + GetParam().engine + ";");
    const std::string removal = plant(code);

    GeneralLog log(sql_);
    const testing_support::ProgramRun failed = runTariffupdate();
    log.stop();
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, withCode(GetParam().errorBox, code));
    // The summary names the failing statement's own code and place in the list, not
    // one of the statements sent behind it.
    const std::string where = "(code " + code + ", number " + std::to_string(position + 1) + " of " +
                              std::to_string(list.size()) + ")";
    EXPECT_NE(failed.out.find("stopped while merging the 2020 list into tarifi " + where), std::string::npos)
        << failed.out;
    const std::vector<LoggedCommand> commands = log.commandsOfConnectionsTo({"baza"});
    const std::size_t lookups = lookupCount(commands);
    EXPECT_GT(lookups, position) << "the failing code was looked up";
    EXPECT_LE(lookups, position + 1 + kMostInFlight) << "lookups went on after the failure";
    EXPECT_TRUE(tableExists(sql_, "baza", "tarifa2020")) << "the staging table stays for the next start";

    sql_.run(removal);
    const testing_support::ProgramRun second = runTariffupdate();
    EXPECT_EQ(second.exitCode, 0) << second.err;
    // On InnoDB the inserts of the group the failure left open were rolled back, and
    // their auto-increment ids are not given out again.
    if (update && std::string(GetParam().engine) == "MyISAM") {
        EXPECT_EQ(contentDifference(tableContent(sql_, "tarifi_reference"), tableContent(sql_, "baza")), "");
    } else {
        EXPECT_EQ(contentDifference(withoutIds(tableContent(sql_, "tarifi_reference")),
                                    withoutIds(tableContent(sql_, "baza"))),
                  "");
    }
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, MergeFailure,
    ::testing::Values(
        FailureCase{"DuplicatedRowWithoutKeys", KeyLayout::NoKey, Cause::DuplicatedRow,
                    "tariffupdate: Update failed. Found 2 records. The 2 rows of baza.tarifi with the code {code} "
                    "cannot be told apart (they agree in every column that identifies a row of a table without a "
                    "primary key), so the statement for one of them updated all 2 alike, with the 2020 values. "
                    "Starting the program again goes past this code; a primary key on baza.tarifi avoids this "
                    "stop.\n"},
        FailureCase{"UpdateRefusedByTrigger", KeyLayout::PrimaryKey, Cause::UpdateTrigger,
                    "tariffupdate: refused by the customer.\n"},
        FailureCase{"InsertRefusedByTrigger", KeyLayout::IndexOnly, Cause::InsertTrigger,
                    "tariffupdate: refused by the customer.\n"},
        FailureCase{"UpdateRefusedByTriggerOnInnoDB", KeyLayout::PrimaryKey, Cause::UpdateTrigger,
                    "tariffupdate: refused by the customer.\n", "InnoDB"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
