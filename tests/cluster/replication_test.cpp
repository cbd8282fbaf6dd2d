// A primary writing its binary log (statement or row format) and a read-only
// replica: the update belongs on the primary, and the replica follows it to the
// same bytes; a run cut midway and finished by the next start leaves the same
// bytes, ids included, as one uninterrupted run; the programs refuse to change the
// replica itself, whatever the account may do there, and an account that cannot see
// whether the server replicates changes nothing there either.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "tests/cluster/server_rig.h"
#include "tests/support/background_program.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/merge_progress.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"

namespace cluster_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

// Everything either program could change, as bytes: tarifi of both companies with
// ids, gbaza's definitions and data, and which tables there are.
ResultRows everything(const SqlClient& sql) {
    ResultRows all = sql.rows("SELECT table_schema, table_name, engine FROM information_schema.tables"
                              " WHERE table_schema IN ('baza', 'baza1', 'gbaza') ORDER BY 1, 2");
    for (const char* database : {"baza", "baza1"}) {
        if (tableExists(sql, database, "tarifi")) {
            const ResultRows tarifi = tarifiSnapshot(sql, database);
            all.insert(all.end(), tarifi.begin(), tarifi.end());
        }
    }
    const ResultRows gbaza = gbazaSnapshot(sql);
    all.insert(all.end(), gbaza.begin(), gbaza.end());
    return all;
}

void createCustomerDatabases(const SqlClient& sql) {
    static const std::vector<TarifiRow> rows = fixtureRows(1500);
    createGbazaFixture(sql);  // also an empty baza, which tarifi then fills
    createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, rows);
    createDatabaseWithTarifi(sql, "baza1", KeyLayout::IndexOnly, rows);
}

class Replication : public ::testing::TestWithParam<std::string> {
protected:
    // One pair per binary log format, kept for the format's tests.
    static ReplicationPair& pair() {
        std::unique_ptr<ReplicationPair>& servers = pairs_[GetParam()];
        if (!servers) servers = std::make_unique<ReplicationPair>(GetParam());
        return *servers;
    }
    static void TearDownTestSuite() { pairs_.clear(); }

    ProgramRun run(const std::string& program, const SqlClient& server) const {
        return runConsoleProgram(program, server.server());
    }

    static std::map<std::string, std::unique_ptr<ReplicationPair>> pairs_;
};

std::map<std::string, std::unique_ptr<ReplicationPair>> Replication::pairs_;

std::string primaryOf(const SqlClient& primary) { return "127.0.0.1:" + std::to_string(primary.server().port); }

// The replica as the programs may find it: each is a replica all the same, and root
// (whom read_only does not stop) changes nothing there.
struct ReplicaState {
    const char* name;
    const char* enter;  // on the replica
    const char* leave;
};

const ReplicaState kReplicaStates[] = {
    {"read-only and replicating", "", ""},
    {"writable but replicating", "SET GLOBAL read_only=0", "SET GLOBAL read_only=1"},
    {"replication stopped", "STOP SLAVE", "START SLAVE"},
};

TEST_P(Replication, ProgramsRefuseTheReplicaAndTheUpdateOnThePrimaryReachesIt) {
    ReplicationPair& servers = pair();
    createCustomerDatabases(servers.primary());
    servers.waitForReplica();
    const ResultRows before = everything(servers.replica());
    const std::string address = primaryOf(servers.primary());
    const std::string message = "this server is a replica (read-only): run the update on its primary, " + address;
    const std::string advice = "every new start fails the same way until this is fixed: this server is a replica: "
                               "run the update on its primary, " + address + "; then a new start does the ";

    for (const ReplicaState& state : kReplicaStates) {
        SCOPED_TRACE(state.name);
        if (*state.enter != '\0') servers.replica().run(state.enter);
        const ProgramRun update = run("tariffupdate", servers.replica());
        const ProgramRun alteration = run("alter", servers.replica());
        if (*state.leave != '\0') servers.replica().run(state.leave);

        EXPECT_EQ(update.exitCode, 1);
        EXPECT_EQ(update.err, "tariffupdate: " + message + ".\n");
        EXPECT_NE(update.out.find("  nothing was changed in baza; " + advice + "update\n"), std::string::npos)
            << update.out;
        EXPECT_EQ(alteration.exitCode, 1);
        EXPECT_NE(alteration.err.find("\n" + message + ".\n"), std::string::npos) << alteration.err;
        EXPECT_NE(alteration.out.find("  nothing was changed; " + advice + "job\n"), std::string::npos)
            << alteration.out;
        EXPECT_EQ(contentDifference(before, everything(servers.replica())), "");
    }
    // Replication went on untouched: the primary's own update reaches the replica,
    // which ends identical and still replicating.
    const ProgramRun update = run("tariffupdate", servers.primary());
    ASSERT_EQ(update.exitCode, 0) << update.err;
    const ProgramRun alteration = run("alter", servers.primary());
    ASSERT_EQ(alteration.exitCode, 0) << alteration.err;
    ASSERT_TRUE(columnExists(servers.primary(), "baza1", "y2020"));
    servers.waitForReplica();
    EXPECT_EQ(servers.replicationState(), "Yes Yes 0");
    EXPECT_EQ(contentDifference(everything(servers.primary()), everything(servers.replica())), "");
}

// An account that may not read the replication status, on a replica made writable
// and with its replication stopped: the account cannot tell that the server is a
// replica, so neither program changes anything there, and each names the privilege
// that would tell.
TEST_P(Replication, AccountThatCannotReadTheStatusChangesNothingOnAStoppedWritableReplica) {
    ReplicationPair& servers = pair();
    createCustomerDatabases(servers.primary());
    servers.primary().run("CREATE USER IF NOT EXISTS 'unseeing'@'%' IDENTIFIED BY 'unseeing-pass'; "
                          "GRANT ALL ON baza.* TO 'unseeing'@'%'; GRANT ALL ON baza1.* TO 'unseeing'@'%'; "
                          "GRANT ALL ON gbaza.* TO 'unseeing'@'%'");
    servers.waitForReplica();
    const ResultRows before = everything(servers.replica());
    const std::vector<std::string> account{"--user=unseeing", "--password=unseeing-pass"};
    servers.replica().run("STOP SLAVE; SET GLOBAL read_only=0");
    const ProgramRun update = runConsoleProgram("tariffupdate", servers.replica().server(), account);
    const ProgramRun alteration = runConsoleProgram("alter", servers.replica().server(), account);
    servers.replica().run("SET GLOBAL read_only=1; START SLAVE");

    const std::string cannotTell = "this account cannot tell whether the server replicates from a primary (reading "
                                   "the replication status needs the privilege SLAVE MONITOR)";
    const std::string grant = "GRANT SLAVE MONITOR ON *.* TO 'unseeing'@'%';";
    for (const ProgramRun* refused : {&update, &alteration}) {
        EXPECT_EQ(refused->exitCode, 1);
        EXPECT_NE(refused->err.find(cannotTell), std::string::npos) << refused->err;
        EXPECT_NE(refused->err.find(grant), std::string::npos) << refused->err;
        EXPECT_NE(refused->out.find("until this is fixed: give the account the privilege SLAVE MONITOR"),
                  std::string::npos)
            << refused->out;
    }
    EXPECT_EQ(contentDifference(before, everything(servers.replica())), "");
    servers.waitForReplica();
    EXPECT_EQ(servers.replicationState(), "Yes Yes 0");
}

// Killed once its merge has come some way; returns once the server freed its lock.
void interruptMerge(const SqlClient& server) {
    BackgroundProgram program(consoleCommand("tariffupdate", server.server()), consoleEnvironment());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (program.running() && !mergeReached(server, "baza", 300) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(program.kill()) << "the run ended before it could be cut";
    while (server.value("SELECT IS_FREE_LOCK('" + statement_texts::tariffupdate::kLockName + "')") != "1" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// One uninterrupted run on the shared test server, which logs nothing: the same
// statements give the same bytes there, and its replica need not apply them.
const ResultRows& uninterruptedRun(const std::vector<TarifiRow>& rows) {
    static const ResultRows snapshot = [&rows] {
        const SqlClient server(serverFromEnvironment());
        createDatabaseWithTarifi(server, "baza", KeyLayout::PrimaryKey, rows);
        const ProgramRun update = runConsoleProgram("tariffupdate", server.server());
        if (update.exitCode != 0) throw std::runtime_error("the uninterrupted run failed: " + update.err);
        ResultRows tarifi = tarifiSnapshot(server, "baza");
        server.run("DROP DATABASE baza");
        return tarifi;
    }();
    return snapshot;
}

TEST_P(Replication, RunCutMidwayThenFinishedEqualsOneUninterruptedRunIdsIncluded) {
    ReplicationPair& servers = pair();
    static const std::vector<TarifiRow> rows = fixtureRows(1500);
    const ResultRows& uninterrupted = uninterruptedRun(rows);

    createDatabaseWithTarifi(servers.primary(), "baza", KeyLayout::PrimaryKey, rows);
    ASSERT_NO_FATAL_FAILURE(interruptMerge(servers.primary()));
    ASSERT_TRUE(tableExists(servers.primary(), "baza", "tarifa2020")) << "the run was cut after its merge";
    const ProgramRun resumed = run("tariffupdate", servers.primary());
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;

    EXPECT_EQ(contentDifference(uninterrupted, tarifiSnapshot(servers.primary(), "baza")), "");
    servers.waitForReplica();
    EXPECT_EQ(servers.replicationState(), "Yes Yes 0");
    EXPECT_EQ(contentDifference(uninterrupted, tarifiSnapshot(servers.replica(), "baza")), "");
}

INSTANTIATE_TEST_SUITE_P(BinlogFormats, Replication, ::testing::Values("STATEMENT", "ROW"),
                         [](const ::testing::TestParamInfo<std::string>& format) { return format.param; });

}  // namespace
}  // namespace cluster_test
