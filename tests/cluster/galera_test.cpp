// A Galera cluster on loopback: the update on one node reaches every node as the
// same bytes; two starts on two nodes, at once or one during the other's merge,
// make one run (the other stops at the lock that every node sees), which a run
// frees also when a signal stops it and another node takes over when a kill left
// it; while a run of either program holds its lock, the same program stops on
// another node and its dry run does not; MyISAM tables,
// whose rows Galera does not replicate, stop both programs before any change.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "live/cluster/cluster_lock.h"
#include "tests/cluster/server_rig.h"
#include "tests/support/background_program.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/merge_progress.h"
#include "tests/support/tarifi_fixture.h"

namespace cluster_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

const std::string kHeldByAnotherRun = "Another tariff update is running in this Galera cluster";

ResultRows everything(const SqlClient& sql) {
    ResultRows all = sql.rows("SELECT table_schema, table_name, engine FROM information_schema.tables"
                              " WHERE table_schema IN ('baza', 'gbaza') ORDER BY 1, 2");
    if (tableExists(sql, "baza", "tarifi")) {
        const ResultRows tarifi = tarifiSnapshot(sql, "baza");
        all.insert(all.end(), tarifi.begin(), tarifi.end());
    }
    const ResultRows gbaza = gbazaSnapshot(sql);
    all.insert(all.end(), gbaza.begin(), gbaza.end());
    return all;
}

// tarifi's rows without their ids (the first column), sorted. On InnoDB the merge
// commits its writes in groups: the inserts of a group cut by a kill are rolled
// back, their auto-increment ids stay unused, and the next start adds those codes
// with later ids.
ResultRows tarifiWithoutIds(const SqlClient& sql) {
    ResultRows rows = sql.rows("SELECT * FROM baza.tarifi");
    for (auto& row : rows) row.erase(row.begin());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The databases as the application has them, made on the first node.
void createCustomerDatabases(const SqlClient& sql, const std::string& engine) {
    static const std::vector<TarifiRow> rows = fixtureRows(1000);
    createGbazaFixture(sql, engine);
    createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, rows, engine);
}

class Galera : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cluster_ = std::make_unique<GaleraCluster>(2); }
    static void TearDownTestSuite() { cluster_.reset(); }

    static const SqlClient& node(std::size_t index) { return cluster_->node(index); }

    static ProgramRun run(const std::string& program, std::size_t onNode) {
        return runConsoleProgram(program, node(onNode).server());
    }

    // The tables after one run of both programs on the node: what every node must
    // hold after a run there. Galera gives each node its own auto-increment
    // offset, so the ids of new codes tell on which node they were inserted.
    struct OneRun {
        ResultRows everything;
        ResultRows tarifiWithoutIds;
    };
    static const OneRun& oneRunOn(std::size_t onNode) {
        static std::map<std::size_t, OneRun> tables;
        if (tables.count(onNode) == 0) {
            createCustomerDatabases(node(0), "InnoDB");
            cluster_->waitForNodes();
            const ProgramRun update = run("tariffupdate", onNode);
            const ProgramRun alteration = run("alter", onNode);
            if (update.exitCode != 0 || alteration.exitCode != 0) {
                throw std::runtime_error("the reference runs failed: " + update.err + alteration.err);
            }
            cluster_->waitForNodes();
            tables[onNode] = {everything(node(onNode)), tarifiWithoutIds(node(onNode))};
        }
        return tables[onNode];
    }
    static const ResultRows& afterOneRunOn(std::size_t onNode) { return oneRunOn(onNode).everything; }

    static std::unique_ptr<GaleraCluster> cluster_;
};

std::unique_ptr<GaleraCluster> Galera::cluster_;

TEST_F(Galera, UpdateOnOneNodeLeavesEveryNodeIdentical) {
    const ResultRows& reference = afterOneRunOn(0);
    ASSERT_TRUE(columnExists(node(0), "baza", "y2020"));
    for (std::size_t i = 1; i < cluster_->size(); ++i) {
        SCOPED_TRACE("node " + std::to_string(i + 1));
        EXPECT_EQ(contentDifference(reference, everything(node(i))), "");
        // The lock went with its run.
        EXPECT_EQ(node(i).value("SELECT COUNT(*) FROM baza.maintenance_run_lock"), "0");
    }
}

struct TwoStarts {
    const char* name;
    std::size_t mergedBeforeSecond;  // codes the first run has merged when the second starts; 0: at once
};

const TwoStarts kTwoStarts[] = {
    {"together", 0},
    {"the second during the first's merge", 300},
};

TEST_F(Galera, TwoStartsOnTwoNodesMakeOneRun) {
    for (const TwoStarts& starts : kTwoStarts) {
        SCOPED_TRACE(starts.name);
        createCustomerDatabases(node(0), "InnoDB");
        cluster_->waitForNodes();
        BackgroundProgram first(consoleCommand("tariffupdate", node(0).server()), consoleEnvironment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (starts.mergedBeforeSecond > 0 && first.running() && !mergeReached(node(0), "baza", starts.mergedBeforeSecond) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (starts.mergedBeforeSecond > 0) {
            ASSERT_TRUE(first.running()) << "the first run ended before the second could start during its merge";
        }
        BackgroundProgram second(consoleCommand("tariffupdate", node(1).server()), consoleEnvironment());
        const int firstExit = first.wait(std::chrono::seconds(300));
        const int secondExit = second.wait(std::chrono::seconds(300));

        ASSERT_EQ((firstExit == 0) + (secondExit == 0), 1)
            << "first: " << firstExit << " " << first.errors() << "\nsecond: " << secondExit << " " << second.errors();
        const std::string refused = firstExit == 0 ? second.errors() : first.errors();
        EXPECT_NE(refused.find(kHeldByAnotherRun), std::string::npos) << refused;
        if (starts.mergedBeforeSecond > 0) {
            EXPECT_EQ(secondExit, 1) << "the run already merging goes on";
        }

        const std::size_t winner = firstExit == 0 ? 0 : 1;
        ASSERT_EQ(run("alter", winner).exitCode, 0);
        cluster_->waitForNodes();
        std::vector<ResultRows> nodes;
        for (std::size_t i = 0; i < cluster_->size(); ++i) nodes.push_back(everything(node(i)));
        EXPECT_EQ(contentDifference(afterOneRunOn(winner), nodes[winner]), "") << "one run on node " << winner + 1;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(contentDifference(nodes[winner], nodes[i]), "") << "node " << i + 1;
        }
    }
}

// A run killed during its merge leaves its lock row behind, its heartbeat standing
// still: a start on another node watches it, takes the row over and finishes the
// update. (On the killed run's own node, where the row's connection is gone, a start
// takes it over at once.)
TEST_F(Galera, KilledRunsLockIsTakenOverAndTheUpdateFinished) {
    const OneRun& reference = oneRunOn(0);  // ids aside, the same on every node
    createCustomerDatabases(node(0), "InnoDB");
    cluster_->waitForNodes();
    {
        BackgroundProgram killed(consoleCommand("tariffupdate", node(0).server()), consoleEnvironment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (killed.running() && !mergeReached(node(0), "baza", 300) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(killed.kill()) << "the run ended before it could be killed";
    }
    cluster_->waitForNodes();
    ASSERT_EQ(node(1).value("SELECT COUNT(*) FROM baza.maintenance_run_lock"), "1");

    const ProgramRun resumed = run("tariffupdate", 1);
    ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
    ASSERT_EQ(run("alter", 1).exitCode, 0);
    cluster_->waitForNodes();
    EXPECT_EQ(contentDifference(reference.tarifiWithoutIds, tarifiWithoutIds(node(1))), "");
    const ResultRows finished = everything(node(1));
    for (std::size_t i = 0; i < cluster_->size(); ++i) {
        EXPECT_EQ(contentDifference(finished, everything(node(i))), "") << "node " << i + 1;
    }
}

// A run that a signal stops frees its lock row on its way out: another node's start
// right after it goes through at once.
TEST_F(Galera, SignalledRunFreesItsLockRowForEveryNode) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        createCustomerDatabases(node(0), "InnoDB");
        cluster_->waitForNodes();
        RunOptions options;
        options.program = builtProgram("tariffupdate");
        options.arguments = {serverSettingsArgument(node(0).server())};
        options.environmentFrom(consoleEnvironment());
        options.signal = signal;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        options.signalWhen = [deadline] {
            return mergeReached(node(0), "baza", 300) || std::chrono::steady_clock::now() > deadline;
        };
        options.limit = std::chrono::minutes(5);
        const ProgramRun stopped = runProgram(options);
        ASSERT_EQ(stopped.exitCode, 1) << stopped.err;
        ASSERT_NE(stopped.err.find("interrupted"), std::string::npos) << stopped.err;
        cluster_->waitForNodes();
        EXPECT_EQ(node(1).value("SELECT COUNT(*) FROM baza.maintenance_run_lock"), "0");

        const ProgramRun elsewhere = run("tariffupdate", 1);
        EXPECT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
        EXPECT_EQ(elsewhere.err.find(kHeldByAnotherRun), std::string::npos) << elsewhere.err;
    }
}

// The lock of each program as a run of it holds it on a node, and what a start
// that finds it held says first.
struct HeldLock {
    const char* program;
    const char* database;  // where the lock's row is
    const char* name;
    const char* heldBy;
};

const HeldLock kHeldLocks[] = {
    {"tariffupdate", "baza", "tariffupdate of baza.tarifi and baza1.tarifi",
     "Another tariff update is running in this Galera cluster"},
    {"alter", "gbaza", "alter of gbaza.korisnik, gbaza.profakturi and gbaza.sbroj",
     "Another alteration is running in this Galera cluster"},
};

// The login a run of the programs makes to the node.
mysql::ConnectParams loginTo(const ServerAddress& server, const std::string& database) {
    mysql::ConnectParams params;
    params.host = server.host;
    params.protocol = mysql::Protocol::Tcp;
    params.port = server.port;
    params.password = server.password;
    params.database = database;
    return params;
}

TEST_F(Galera, HeldLockStopsTheSameProgramOnAnotherNodeBeforeAnyChangeButNotItsDryRun) {
    createCustomerDatabases(node(0), "InnoDB");
    cluster_->waitForNodes();
    for (const HeldLock& held : kHeldLocks) {
        SCOPED_TRACE(held.program);
        {
            const live::cluster::ClusterLock heldByARun(
                loginTo(node(0).server(), held.database),
                {.database = held.database, .name = held.name, .heldBy = "The test's run"});
            cluster_->waitForNodes();
            const ResultRows before = everything(node(1));

            const ProgramRun refused = run(held.program, 1);
            EXPECT_EQ(refused.exitCode, 1) << refused.err;
            EXPECT_NE(refused.err.find(held.heldBy), std::string::npos) << refused.err;
            const ProgramRun dryRun = runConsoleProgram(held.program, node(1).server(), {"--dry-run"});
            EXPECT_EQ(dryRun.exitCode, 0) << dryRun.err;
            EXPECT_EQ(dryRun.err.find(held.heldBy), std::string::npos) << dryRun.err;
            cluster_->waitForNodes();
            EXPECT_EQ(contentDifference(before, everything(node(1))), "");
        }
        cluster_->waitForNodes();
        EXPECT_EQ(node(1).value(std::string("SELECT COUNT(*) FROM ") + held.database + ".maintenance_run_lock"), "0");
    }
}

struct MyisamCase {
    const char* program;
    const char* tables;      // as the message names them
    const char* conversion;  // the first conversion it gives
};

const MyisamCase kMyisamCases[] = {
    {"tariffupdate", "baza.tarifi (MyISAM)", "ALTER TABLE `baza`.`tarifi` ENGINE=InnoDB"},
    {"alter", "gbaza.korisnik (MyISAM), gbaza.profakturi (MyISAM), gbaza.sbroj (MyISAM)",
     "ALTER TABLE `gbaza`.`korisnik` ENGINE=InnoDB; ALTER TABLE `gbaza`.`profakturi` ENGINE=InnoDB; "
     "ALTER TABLE `gbaza`.`sbroj` ENGINE=InnoDB"},
};

TEST_F(Galera, MyisamTablesStopBothProgramsBeforeAnyChange) {
    createCustomerDatabases(node(0), "MyISAM");
    cluster_->waitForNodes();
    const ResultRows before = everything(node(0));
    for (const MyisamCase& myisam : kMyisamCases) {
        SCOPED_TRACE(myisam.program);
        const ProgramRun refused = run(myisam.program, 0);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find(std::string("would change tables that are not InnoDB: ") + myisam.tables + "."),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find(std::string("(") + myisam.conversion + ")"), std::string::npos) << refused.err;
        EXPECT_NE(refused.out.find(std::string("until this is fixed: the tables are not InnoDB, which Galera needs: "
                                               "convert them (") + myisam.conversion),
                  std::string::npos)
            << refused.out;
        EXPECT_EQ(contentDifference(before, everything(node(0))), "");
    }
}

}  // namespace
}  // namespace cluster_test
