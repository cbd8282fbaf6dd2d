// An update killed in the middle of its merge is finished by the next start: the
// staging table is loaded again, the codes the killed run's finished holds merged
// (its mark on the run record) are left alone, the rest merged, and tarifi ends
// exactly as after one uninterrupted run; what the application wrote in between to
// rows of finished holds stays as written.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>

#include "tests/support/general_log.h"
#include "tests/support/merge_progress.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/support/background_program.h"
#include "tests/tarifa2020/embedded_list.h"
#include "tests/tariffupdate/merge_log.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

constexpr std::size_t kListSize = 9835;
constexpr int kMergedBeforeKill = 300;

struct Interruption {
    const char* name;
    bool withSecondary;
    const char* killedIn;        // the database whose merge is interrupted
    int extensionsOnRestart;     // ALTERs of tarifi the second start sends
    std::size_t lookupsOnRestart;
};

const Interruption kInterruptions[] = {
    {"PrimaryMerge", false, "baza", 0, kListSize},
    {"PrimaryMergeWithSecondaryWaiting", true, "baza", 1, 2 * kListSize},
    {"SecondaryMerge", true, "baza1", 0, kListSize},
};

// Names the case in test listings instead of its bytes.
void PrintTo(const Interruption& value, std::ostream* out) { *out << value.name; }

// The list's codes below a mark.
std::size_t codesBelow(const std::string& mark) {
    std::size_t below = 0;
    for (const auto& row : tariffupdate::test::embeddedRows()) below += std::string(row.code) < mark ? 1 : 0;
    return below;
}

class Resume : public TariffupdateTest, public ::testing::WithParamInterface<Interruption> {
protected:
    void prepare() {
        static const std::vector<TarifiRow> rows = fixtureRows(3000);
        createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows);
        if (GetParam().withSecondary) createDatabaseWithTarifi(sql_, "baza1", KeyLayout::IndexOnly, rows);
    }

    ResultRows content(const std::string& database) const {
        return GetParam().withSecondary || database == "baza" ? tableContent(sql_, database) : ResultRows{};
    }
};

TEST_P(Resume, SecondStartFinishesTheMergeAsOneRunWould) {
    const Interruption& interruption = GetParam();
    prepare();
    const testing_support::ProgramRun uninterrupted = runTariffupdate();
    ASSERT_EQ(uninterrupted.exitCode, 0) << uninterrupted.err;
    const ResultRows primaryAfterOneRun = content("baza");
    const ResultRows secondaryAfterOneRun = content("baza1");

    prepare();
    ASSERT_NO_FATAL_FAILURE(interruptMerge(interruption.killedIn, kMergedBeforeKill));
    ASSERT_TRUE(tableExists(sql_, interruption.killedIn, "tarifa2020"));
    ASSERT_LT(mergedRows(interruption.killedIn), static_cast<int>(kListSize)) << "nothing left to finish";

    const std::string mark = doneBefore(sql_, interruption.killedIn);  // none where no hold finished

    GeneralLog log(sql_);
    const testing_support::ProgramRun restart = runTariffupdate();
    log.stop();
    EXPECT_EQ(restart.exitCode, 0) << restart.err;
    EXPECT_EQ(restart.err, "");
    EXPECT_EQ(contentDifference(primaryAfterOneRun, content("baza")), "");
    EXPECT_EQ(contentDifference(secondaryAfterOneRun, content("baza1")), "");
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
    EXPECT_FALSE(tableExists(sql_, "baza1", "tarifa2020"));

    const std::vector<LoggedCommand> commands = log.commandsOfConnectionsTo({"baza"});
    EXPECT_EQ(static_cast<int>(testing_support::countStartingWith(commands, "Query", "ALTER TABLE `tarifi`")),
              interruption.extensionsOnRestart);
    // The codes below the killed run's mark are not looked up again.
    EXPECT_EQ(lookupCount(commands), interruption.lookupsOnRestart - codesBelow(mark));
}

INSTANTIATE_TEST_SUITE_P(Interruptions, Resume, ::testing::ValuesIn(kInterruptions),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// tarifi's rows by id, but those of the given codes.
ResultRows rowsBut(const SqlClient& sql, const std::string& codes) {
    return sql.rows("SELECT * FROM baza.tarifi WHERE tarifa NOT IN (" + codes + ") ORDER BY id");
}

class ResumeBesideApplication : public TariffupdateTest, public ::testing::WithParamInterface<const char*> {};

// The run killed after about twenty holds (50, 100, then 200 codes a hold: near the
// list's 3,500th code, in chapter 29); the application then rewrites three rows whose
// codes a finished hold had merged. The next start leaves them as the application
// wrote them, and every other row as one uninterrupted run leaves it.
TEST_P(ResumeBesideApplication, StartAfterACutKeepsWhatTheApplicationWroteToMergedCodes) {
    const std::vector<TarifiRow> rows = fixtureRows(3000);
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows, GetParam());
    ASSERT_EQ(runTariffupdate().exitCode, 0);
    const std::string allRows = sql_.value("SELECT COUNT(*) FROM baza.tarifi");
    const ResultRows afterOneRun = sql_.rows("SELECT * FROM baza.tarifi ORDER BY id");

    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows, GetParam());
    std::string mark;
    {
        testing_support::BackgroundProgram program(testing_support::consoleCommand("tariffupdate", server_),
                                                   testing_support::consoleEnvironment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (program.running() && std::chrono::steady_clock::now() < deadline) {
            mark = doneBefore(sql_, "baza");
            if (mark >= "2900000000") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(program.kill()) << "the run ended before it could be cut";
        waitForRunLockFree(deadline);
    }
    mark = doneBefore(sql_, "baza");
    ASSERT_GE(mark, "2900000000");
    ASSERT_TRUE(tableExists(sql_, "baza", "tarifa2020"));

    const ResultRows rewritten = sql_.rows("SELECT tarifa FROM baza.tarifi WHERE y2020=1 AND tarifa < '" + mark +
                                           "' ORDER BY tarifa DESC LIMIT 3");
    ASSERT_EQ(rewritten.size(), 3u);
    std::string codes;
    for (const auto& row : rewritten) codes += (codes.empty() ? "'" : ", '") + row[0] + "'";
    sql_.run("UPDATE baza.tarifi SET stapka=123.45, em='APP', ddv=7 WHERE tarifa IN (" + codes + ");");

    const testing_support::ProgramRun restart = runTariffupdate();
    EXPECT_EQ(restart.exitCode, 0) << restart.out << restart.err;
    EXPECT_NE(restart.out.find("merged by the cut run, not merged again: "), std::string::npos) << restart.out;
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi WHERE tarifa IN (" + codes +
                         ") AND stapka=123.45 AND em='APP' AND ddv=7"),
              "3");
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi"), allRows);
    ResultRows expected;
    for (const auto& row : afterOneRun) {
        if (codes.find("'" + row[1] + "'") == std::string::npos) expected.push_back(row);
    }
    EXPECT_EQ(contentDifference(expected, rowsBut(sql_, codes)), "");
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ResumeBesideApplication, ::testing::Values("MyISAM", "InnoDB"),
                         [](const auto& testCase) { return std::string(testCase.param); });


class OlderReleaseUpdate : public TariffupdateTest {};

// A database an earlier release updated has no run record. The start that finds it up
// to date records it so; a listed row the application deletes afterwards then never
// makes it look unfinished.
TEST_F(OlderReleaseUpdate, ConfirmedUpToDateIsRecordedAndLaterDeletionsChangeNothing) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(300));
    applyReferenceUpdate(sql_, "baza");
    const testing_support::ProgramRun confirmed = runTariffupdate();
    ASSERT_EQ(confirmed.exitCode, 0) << confirmed.out << confirmed.err;
    EXPECT_EQ(sql_.value("SELECT GROUP_CONCAT(state) FROM baza.tariffupdate_runs"), "finished");

    sql_.run("DELETE FROM baza.tarifi WHERE tarifa='" + std::string(tariffupdate::test::embeddedRows()[5].code) + "';");
    const std::string before = checksum(sql_, "baza.tarifi");
    const testing_support::ProgramRun later = runTariffupdate();
    EXPECT_EQ(later.exitCode, 0) << later.out << later.err;
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tariffupdate_runs"), "1");
}

}  // namespace
}  // namespace tariffupdate_test
