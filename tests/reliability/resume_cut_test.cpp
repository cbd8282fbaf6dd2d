// An update that stopped half way through its merge is resumed, and the resumed run
// stops too: its connection cut at each of its statements, or a statement refused
// because the account lacks a privilege. The staging table, the only mark of the
// unfinished update, must survive every such stop, so that a further start finishes
// the update and tarifi ends byte for byte as after one uninterrupted run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/reliability/cut_anchors.h"
#include "tests/reliability/cut_points.h"
#include "tests/reliability/packet_relay.h"
#include "tests/reliability/program_runs.h"
#include "tests/reliability/tariff_reference.h"
#include "tests/support/console_program.h"
#include "tests/support/program_copy.h"
#include "tests/support/tarifi_fixture.h"

namespace reliability {
namespace {

using testing_support::contentDifference;
using testing_support::SqlClient;

using namespace tariffupdate_requests;

const Span kMerge{kPrepareLookup, kDrop};

// Where the first run stops: half way through its merge of baza.
const CutPoint kHalfWay{"merge_at_50_percent", "", 0, 0, 0.5, kBefore};

const CutPoint kResumeCuts[] = {
    {"lock_unanswered", kLock, 0, 0, {}, kUnanswered},
    {"staging_check_unanswered", kStagingCheck, 0, 0, {}, kUnanswered},
    {"empty_staging_lost", kEmptyStaging, 0, 0, {}, kBefore},
    {"empty_staging_unanswered", kEmptyStaging, 0, 0, {}, kUnanswered},
    {"reload_lost", kLoadStaging, 0, 0, {}, kBefore},
    {"reload_unanswered", kLoadStaging, 0, 0, {}, kUnanswered},
    {"copy_2019_unanswered", kCopy2019, 0, 0, {}, kUnanswered},
    {"staged_rows_mid_result", kReadStaged, 0, 1000, {}, kBefore},
    {"first_lookup_unanswered", kLookup, 0, 0, {}, kUnanswered},
    {"merge_at_50_percent", "", 0, 0, 0.5, kBefore},
    // The merge's statements go out ahead of their answers, so how many of them the
    // first run got through, and with it how many the resumed run still sends,
    // depends on timing: the places after them are named by the client's packets.
    {"last_write_backs_unanswered", "", 0, 0, 0.99, kUnanswered},
    {"final_drop_lost", kDrop, 0, 0, {}, kBefore, -1, true},
    {"final_drop_unanswered", kDrop, 0, 0, {}, kUnanswered, -1, true},
};

class ResumeStops : public ::testing::Test {
protected:
    const testing_support::ServerAddress server_ = testing_support::serverFromEnvironment();
    const SqlClient sql_{server_};

    Reference reference() { return tariffReference(sql_, server_, TariffScenario::PrimaryOnly, RELIABILITY_CACHE_DIR); }

    // baza as an update that stopped half way leaves it: tarifi extended and partly
    // merged, the staging table still there.
    void interruptHalfWay(const Reference& expected) {
        SCOPED_TRACE("the first run, stopped half way");
        createTariffFixture(sql_, TariffScenario::PrimaryOnly);
        PacketRelay relay(server_.host, server_.port, resolveCut(kHalfWay, expected.log, kMerge));
        const auto run = runMaintenanceProgram("tariffupdate", server_, relay.port());
        ASSERT_EQ(run.exitCode, 1) << run.err;
        waitUntilServerIdle(sql_);
        ASSERT_TRUE(tableExists(sql_, "baza", "tarifa2020"));
    }

    // The packets of a resumed run that nothing stops, recorded once per program
    // build and server.
    std::vector<ClientPacket> resumedRunLog(const Reference& expected) {
        const std::string key = referenceKey(testing_support::builtProgram("tariffupdate"), server_.port);
        const std::filesystem::path file = std::string(RELIABILITY_CACHE_DIR) + "/reference-resumed";
        if (auto cached = loadReference(file, key)) return cached->log;
        interruptHalfWay(expected);
        if (HasFatalFailure()) throw std::runtime_error("the first run could not be stopped half way");
        Reference resumed;
        resumed.log = recordedRun("tariffupdate", server_, "the resumed run");
        saveReference(file, key, resumed);
        return resumed.log;
    }

    // A further start finishes the update as one uninterrupted run would have done it.
    void expectFurtherStartFinishes(const Reference& expected, const std::string& stopReport) {
        waitUntilServerIdle(sql_);
        if (!tableExists(sql_, "baza", "tarifa2020")) {
            ASSERT_EQ(contentDifference(expected.tarifi.at("baza"), tarifiSnapshot(sql_, "baza")), "")
                << "the mark of the unfinished update is gone";
        }
        const auto further = runMaintenanceProgram("tariffupdate", server_, server_.port);
        ASSERT_EQ(further.exitCode, 0) << further.err << "(the stopped run said: " << stopReport << ")";
        EXPECT_EQ(contentDifference(expected.tarifi.at("baza"), tarifiSnapshot(sql_, "baza")), "");
        EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
    }
};

class ResumedRunCut : public ResumeStops, public ::testing::WithParamInterface<CutPoint> {};

TEST_P(ResumedRunCut, FurtherStartEndsAsOneUninterruptedRun) {
    const Reference expected = reference();
    const CutRule rule = resolveCut(GetParam(), resumedRunLog(expected), kMerge);
    SCOPED_TRACE("cut after " + cutPlace(rule));
    ASSERT_NO_FATAL_FAILURE(interruptHalfWay(expected));

    const testing_support::ProgramRun resumed = runCut("tariffupdate", server_, rule);
    expectFurtherStartFinishes(expected, resumed.err);
}

INSTANTIATE_TEST_SUITE_P(EveryStatement, ResumedRunCut, ::testing::ValuesIn(kResumeCuts),
                         [](const ::testing::TestParamInfo<CutPoint>& param) {
                             return std::string(param.param.name);
                         });

// An account that may do everything a resumed run does but one thing.
struct MissingPrivilege {
    const char* name;
    const char* privilege;
    const char* refusal;  // the start of the message the run stops with, empty when it needs no such privilege
};

void PrintTo(const MissingPrivilege& value, std::ostream* out) { *out << value.name; }

// The check before the first change finds a missing privilege the run needs and
// stops with its GRANT, before the resumed run touches anything.
const MissingPrivilege kMissingPrivileges[] = {
    {"NoCreate", "CREATE", "tariffupdate: The account limited@127.0.0.1 lacks CREATE on baza"},
    {"NoDelete", "DELETE", ""},  // the staging table is emptied by TRUNCATE, which DROP allows
    {"NoInsert", "INSERT", "tariffupdate: The account limited@127.0.0.1 lacks INSERT on baza"},
    {"NoUpdate", "UPDATE", "tariffupdate: The account limited@127.0.0.1 lacks UPDATE on baza"},
    {"NoDrop", "DROP", "tariffupdate: The account limited@127.0.0.1 lacks DROP on baza"},
    {"NoLockTables", "LOCK TABLES", "tariffupdate: The account limited@127.0.0.1 lacks LOCK TABLES on baza"},
};

const char* const kPrivileges[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER", "INDEX",
                                   "LOCK TABLES"};

class ResumedRunRefused : public ResumeStops, public ::testing::WithParamInterface<MissingPrivilege> {
protected:
    void SetUp() override {
        std::string granted;
        for (const char* privilege : kPrivileges) {
            if (std::string(privilege) == GetParam().privilege) continue;
            granted += std::string(granted.empty() ? "" : ", ") + privilege;
        }
        sql_.run("DROP USER IF EXISTS 'limited'@'127.0.0.1';"
                 "CREATE USER 'limited'@'127.0.0.1' IDENTIFIED BY '" + kLimitedPassword + "';"
                 "GRANT " + granted + " ON baza.* TO 'limited'@'127.0.0.1';");
        // The program finds its account in the settings file beside it: a copy of it
        // with settings of its own logs in as the limited account.
        program_ = std::make_unique<testing_support::ProgramCopy>("tariffupdate", "[client]\nuser=limited\n");
    }
    void TearDown() override { sql_.run("DROP USER IF EXISTS 'limited'@'127.0.0.1';"); }

    testing_support::ProgramRun runAsLimitedAccount() const {
        testing_support::ServerAddress limited = server_;
        limited.password = kLimitedPassword;
        return testing_support::runProgram({program_->path(), testing_support::serverSettingsArgument(limited)},
                                           testing_support::consoleEnvironment(), {}, std::chrono::seconds(180));
    }

    const std::string kLimitedPassword = "limited-account-of-the-test";
    std::unique_ptr<testing_support::ProgramCopy> program_;
};

TEST_P(ResumedRunRefused, FurtherStartEndsAsOneUninterruptedRun) {
    const MissingPrivilege& missing = GetParam();
    const Reference expected = reference();
    ASSERT_NO_FATAL_FAILURE(interruptHalfWay(expected));

    const testing_support::ProgramRun resumed = runAsLimitedAccount();
    if (std::string(missing.refusal).empty()) {
        EXPECT_EQ(resumed.exitCode, 0) << resumed.err;
        EXPECT_EQ(contentDifference(expected.tarifi.at("baza"), tarifiSnapshot(sql_, "baza")), "");
        EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
        return;
    }
    EXPECT_EQ(resumed.exitCode, 1) << resumed.err;
    EXPECT_EQ(resumed.err.rfind(missing.refusal, 0), 0u) << resumed.err;
    expectFurtherStartFinishes(expected, resumed.err);
}

INSTANTIATE_TEST_SUITE_P(Privileges, ResumedRunRefused, ::testing::ValuesIn(kMissingPrivileges),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace reliability
