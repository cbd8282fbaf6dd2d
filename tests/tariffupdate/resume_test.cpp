// An update killed in the middle of its merge is finished by the next start: the
// staging table is loaded again, the 2019 copy spares the rows already merged, every
// code is merged again, and tarifi ends exactly as after one uninterrupted run.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <thread>

#include "tests/support/general_log.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/support/background_program.h"
#include "tests/tariffupdate/merge_log.h"
#include "tests/tariffupdate/program_test.h"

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
    EXPECT_EQ(lookupCount(commands), interruption.lookupsOnRestart);
}

INSTANTIATE_TEST_SUITE_P(Interruptions, Resume, ::testing::ValuesIn(kInterruptions),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
