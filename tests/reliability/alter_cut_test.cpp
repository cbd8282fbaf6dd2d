// alter whose connection is cut while it logs in (either of its two connections)
// or at any of its four ALTER statements, before the statement reaches the server
// or after the server ran it: the program stops with exit code 1 and says it lost
// the server, and the next start finishes the alteration, leaving gbaza as one
// uninterrupted run does.
#include <gtest/gtest.h>

#include "tests/reliability/cut_anchors.h"
#include "tests/reliability/cut_points.h"
#include "tests/reliability/packet_relay.h"
#include "tests/reliability/program_runs.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/tarifi_fixture.h"

namespace reliability {
namespace {

using testing_support::contentDifference;
using testing_support::SqlClient;

using namespace alter_requests;

const CutPoint kCuts[] = {
    {"gbaza_greeting_withheld", "", 0, 0, {}, kBefore},
    {"gbaza_login_unanswered", "", 0, 1, {}, kUnanswered},
    {"lock_unanswered", kLock, 0, 0, {}, kUnanswered},
    {"baza_login_lost", "", 0, 0, {}, kBefore, 1},
    {"baza_login_unanswered", "", 0, 0, {}, kUnanswered, 1},
    {"odobrenie_lost", kOdobrenie, 0, 0, {}, kBefore},
    {"odobrenie_unanswered", kOdobrenie, 0, 0, {}, kUnanswered},
    {"brgar_lost", kBrgar, 0, 0, {}, kBefore},
    {"brgar_unanswered", kBrgar, 0, 0, {}, kUnanswered},
    {"rbroj_lost", kRbroj, 0, 0, {}, kBefore},
    {"rbroj_unanswered", kRbroj, 0, 0, {}, kUnanswered},
    {"sbr_lost", kSbr, 0, 0, {}, kBefore},
    {"sbr_unanswered", kSbr, 0, 0, {}, kUnanswered},
};

class AlterCut : public ::testing::TestWithParam<CutPoint> {
protected:
    const testing_support::ServerAddress server_ = testing_support::serverFromEnvironment();
    const SqlClient sql_{server_};
};

TEST_P(AlterCut, SecondStartEndsAsOneUninterruptedRun) {
    createGbazaFixture(sql_);
    const std::vector<ClientPacket> log = recordedRun("alter", server_, "the uninterrupted run");
    const auto expected = gbazaSnapshot(sql_);
    const CutRule rule = resolveCut(GetParam(), log, {});

    createGbazaFixture(sql_);
    runCut("alter", server_, rule);

    waitUntilServerIdle(sql_);
    const auto second = runMaintenanceProgram("alter", server_, server_.port);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(contentDifference(expected, gbazaSnapshot(sql_)), "");
}

INSTANTIATE_TEST_SUITE_P(EveryStatement, AlterCut, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutPoint>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace reliability
