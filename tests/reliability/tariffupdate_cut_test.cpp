// A tariff update whose connection is cut at any point of its run: the program
// stops with exit code 1 and says that it lost the server, and the next start
// finishes the update so that tarifi ends byte for byte as after one run that was
// never interrupted. The cut points cover the login, the checks, the staging load,
// the kept copy of tarifi piece by piece, the ALTER, the merge from start to end
// hold by hold with its pieces of the 2019 copy, and the final drop, each
// either before a request reaches the server or after the server ran it but before
// its answer came back.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/reliability/cut_anchors.h"
#include "tests/reliability/cut_points.h"
#include "tests/reliability/packet_relay.h"
#include "tests/reliability/program_runs.h"
#include "tests/reliability/tariff_reference.h"
#include "tests/support/tarifi_fixture.h"

namespace reliability {
namespace {

using testing_support::ResultRows;
using testing_support::contentDifference;
using testing_support::SqlClient;

using namespace tariffupdate_requests;

const Span kMerge{kPrepareLookup, kDrop};

struct TariffCut {
    TariffScenario scenario;
    CutPoint point;
};

void PrintTo(const TariffCut& cut, std::ostream* out) { *out << cut.point.name; }

const TariffCut kCuts[] = {
    {TariffScenario::PrimaryOnly, {"greeting_withheld", "", 0, 0, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"login_unanswered", "", 0, 1, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"logged_in_first_query_lost", kLock, 0, 0, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"lock_unanswered", kLock, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"baza1_check_unanswered", kSchemataCheck, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"y2020_check_mid_result", kColumnCheck, 0, 3, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"staging_create_unanswered", kCreateStaging, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"staging_load_lost", kLoadStaging, 0, 0, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"staging_load_unanswered", kLoadStaging, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"alter_unanswered", kExtend, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"alter_answered_then_cut", kExtend, 0, 1, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"copy_2019_unanswered", kCopy2019, 0, 0, {}, kUnanswered}},
    // The kept copy of tarifi, in pieces: at the first, second and last.
    {TariffScenario::PrimaryManyRows, {"copy_first_piece_unanswered", kFillCopy, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryManyRows, {"copy_second_piece_lost", kFillCopy, 1, 0, {}, kBefore}},
    {TariffScenario::PrimaryManyRows, {"copy_second_piece_unanswered", kFillCopy, 1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryManyRows, {"copy_last_piece_unanswered", kFillCopy, -1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryManyRows, {"copy_marked_complete_unanswered", kMarkCopy, 1, 0, {}, kUnanswered}},
    // The merge's holds, each with its piece of the 2019 copy: the second, one in the
    // middle and the last.
    {TariffScenario::PrimaryManyRows, {"second_hold_taken_unanswered", kTakeTables, 1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryManyRows, {"second_copy_2019_lost", kCopy2019, 1, 0, {}, kBefore}},
    {TariffScenario::PrimaryManyRows, {"second_copy_2019_unanswered", kCopy2019, 1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"middle_copy_2019_unanswered", kCopy2019, 24, 0, {}, kUnanswered}},
    // A hold's last answer read: the tables given back, the next hold not taken.
    {TariffScenario::PrimaryOnly, {"middle_hold_given_back", kTakeTables, 25, 0, {}, kBefore}},
    {TariffScenario::PrimaryManyRows, {"last_hold_taken_unanswered", kTakeTables, -1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryManyRows, {"last_copy_2019_unanswered", kCopy2019, -1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"staged_rows_mid_result", kReadStaged, 0, 1000, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"lookup_prepare_unanswered", kPrepareLookup, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"first_lookup_unanswered", kLookup, 0, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"merge_at_5_percent", "", 0, 0, 0.05, kBefore}},
    {TariffScenario::PrimaryOnly, {"insert_unanswered", kInsertCode, 100, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"write_back_unanswered", kWriteBack, 300, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"merge_at_25_percent", "", 0, 0, 0.25, kBefore}},
    {TariffScenario::PrimaryOnly, {"merge_at_50_percent", "", 0, 0, 0.5, kBefore}},
    {TariffScenario::PrimaryOnly, {"merge_at_75_percent", "", 0, 0, 0.75, kBefore}},
    {TariffScenario::PrimaryOnly, {"merge_at_99_percent", "", 0, 0, 0.99, kBefore}},
    {TariffScenario::PrimaryOnly, {"last_insert_unanswered", kInsertCode, -1, 0, {}, kUnanswered}},
    {TariffScenario::PrimaryOnly, {"final_drop_lost", kDrop, -1, 0, {}, kBefore}},
    {TariffScenario::PrimaryOnly, {"final_drop_unanswered", kDrop, -1, 0, {}, kUnanswered}},
    {TariffScenario::SecondaryPending, {"baza1_select_unanswered", kSelectBaza1, 0, 0, {}, kUnanswered}},
    {TariffScenario::SecondaryPending, {"baza1_alter_unanswered", kExtend, 0, 0, {}, kUnanswered}},
    {TariffScenario::SecondaryPending, {"baza1_merge_at_50_percent", "", 0, 0, 0.5, kBefore}},
    {TariffScenario::SecondaryPending, {"baza1_final_drop_unanswered", kDrop, -1, 0, {}, kUnanswered}},
};

class TariffUpdateCut : public ::testing::TestWithParam<TariffCut> {
protected:
    const testing_support::ServerAddress server_ = testing_support::serverFromEnvironment();
    const SqlClient sql_{server_};

    // Each scenario's reference run happens once per program build and server.
    Reference reference(TariffScenario scenario) {
        return tariffReference(sql_, server_, scenario, RELIABILITY_CACHE_DIR);
    }
};

TEST_P(TariffUpdateCut, SecondStartEndsAsOneUninterruptedRun) {
    const TariffCut& cut = GetParam();
    const Reference expected = reference(cut.scenario);
    const CutRule rule = resolveCut(cut.point, expected.log, kMerge);
    SCOPED_TRACE("cut after " + cutPlace(rule));
    createTariffFixture(sql_, cut.scenario);
    // baza's copy, kept before its update, must hold tarifi as it was.
    const bool copiesBaza = cut.scenario != TariffScenario::SecondaryPending;
    const std::string before = copiesBaza ? sql_.rows("CHECKSUM TABLE baza.tarifi").at(0).at(1) : "";

    const testing_support::ProgramRun interrupted = runCut("tariffupdate", server_, rule);

    waitUntilServerIdle(sql_);
    const auto second = runMaintenanceProgram("tariffupdate", server_, server_.port);
    ASSERT_EQ(second.exitCode, 0) << second.err << "(the cut run said: " << interrupted.err << ")";
    for (const auto& [database, rows] : expected.tarifi) {
        EXPECT_EQ(contentDifference(rows, tarifiSnapshot(sql_, database)), "") << database;
        EXPECT_FALSE(tableExists(sql_, database, "tarifa2020")) << database;
    }
    if (copiesBaza) {
        EXPECT_EQ(sql_.rows("CHECKSUM TABLE baza.tarifi_before_2020").at(0).at(1), before);
        EXPECT_EQ(sql_.value("SELECT LEFT(table_comment, 46) FROM information_schema.tables "
                             "WHERE table_schema='baza' AND table_name='tarifi_before_2020'"),
                  "[tariffupdate: tarifi before the 2020 update] ");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStep, TariffUpdateCut, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<TariffCut>& param) {
                             return std::string(param.param.point.name);
                         });

}  // namespace
}  // namespace reliability
