// The lock row that keeps runs apart across a Galera cluster, on the test server
// (which has the same table and variables without Galera): a row no live run
// renews is taken over once its heartbeat has stood still while watched, whatever
// time it names (a clock ahead, a row written by hand); a live run's row is not;
// the row goes with its run, also after a signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <thread>

#include "live/cluster/cluster_lock.h"
#include "live/failure_advice.h"
#include "rtl/interruption.h"
#include "tests/support/test_server.h"

namespace cluster_test {
namespace {

using live::cluster::ClusterLock;
using live::cluster::ClusterLockSettings;

class ClusterLockTest : public mysql_test::ServerTest {
protected:
    ClusterLockSettings settings(std::chrono::seconds staleAfter) const {
        return {.database = database,
                .name = "a run",
                .heldBy = "Another run is running",
                .heartbeat = std::chrono::seconds(1),
                .staleAfter = staleAfter};
    }
    mysql::ConnectParams params() const { return connection->Params(); }
    std::string table() const { return "`" + database + "`.maintenance_run_lock"; }
    std::string rows() { return adminScalar("SELECT COUNT(*) FROM " + table()).value_or("NULL"); }
    std::string owner() { return adminScalar("SELECT owner FROM " + table()).value_or("NULL"); }
    // A row left by no live run, as a killed run or a hand leaves it.
    void leaveRow(const std::string& heartbeat, const std::string& node = "'elsewhere'",
                  const std::string& account = "'someone@%'") {
        { const ClusterLock makesTheTable(params(), settings(std::chrono::seconds(5))); }
        exec("INSERT INTO " + table() + " VALUES ('a run', 'left behind', " + node + ", " + account + ", 4000000000, " +
             heartbeat + ")");
    }
};

struct LeftRow {
    const char* name;
    const char* heartbeat;
};

const LeftRow kLeftRows[] = {
    {"heartbeat ten years ahead", "UTC_TIMESTAMP() + INTERVAL 10 YEAR"},
    {"heartbeat a second ahead", "UTC_TIMESTAMP() + INTERVAL 1 SECOND"},
    {"heartbeat an hour old", "UTC_TIMESTAMP() - INTERVAL 1 HOUR"},
};

TEST_F(ClusterLockTest, RowWhoseHeartbeatStandsStillIsTakenOverWhateverTimeItNames) {
    for (const LeftRow& left : kLeftRows) {
        SCOPED_TRACE(left.name);
        exec("DROP TABLE IF EXISTS " + table());
        leaveRow(left.heartbeat);
        {
            const ClusterLock lock(params(), settings(std::chrono::seconds(3)));
            EXPECT_EQ(rows(), "1");
            EXPECT_NE(owner(), "left behind");
        }
        EXPECT_EQ(rows(), "0") << "the row went with its run";
    }
}

TEST_F(ClusterLockTest, RowOfAConnectionGoneFromThisNodeIsTakenOverAtOnce) {
    leaveRow("UTC_TIMESTAMP() + INTERVAL 10 YEAR", "@@wsrep_node_name", "CURRENT_USER()");
    // Were it watched, the start would give up on the bound first.
    const ClusterLock lock(params(), settings(std::chrono::seconds(600)));
    EXPECT_NE(owner(), "left behind");
}

TEST_F(ClusterLockTest, LiveRunsRowStopsTheStartAndSaysHowToRemoveARowByHand) {
    const ClusterLock running(params(), settings(std::chrono::seconds(5)));
    try {
        const ClusterLock second(params(), settings(std::chrono::seconds(5)));
        ADD_FAILURE() << "a second lock was taken beside a live one";
    } catch (const live::EAdvisedError& refused) {
        const std::string message = refused.what();
        EXPECT_NE(message.find("Another run is running (the node "), std::string::npos) << message;
        EXPECT_NE(message.find("its run renewed or released it while this start watched it"), std::string::npos) << message;
        EXPECT_NE(message.find("the row may be removed by hand: DELETE FROM `" + database +
                               "`.`maintenance_run_lock` WHERE name='a run';"),
                  std::string::npos)
            << message;
        EXPECT_EQ(message.find(" s ago"), std::string::npos) << "no clocks compared: " << message;
    }
    EXPECT_EQ(rows(), "1");
}

// The signal's note stays for the rest of the process: the case runs in a child.
TEST_F(ClusterLockTest, RowGoesAfterASignalToo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::optional<ClusterLock> lock;
            lock.emplace(params(), settings(std::chrono::seconds(5)));
            rtl::noteInterruption(SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a beat after the signal
            lock.reset();
            const rtl::UninterruptedScope checking;
            mysql::TMyConnection check(params());
            const auto left = check.Execute("SELECT COUNT(*) FROM " + table()).rows.at(0).at(0);
            std::exit(left == "0" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A run whose window's display went away ends by exit(), its forms never released.
TEST_F(ClusterLockTest, RowGoesWhenTheProcessExitsHoldingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Never destroyed, and still reachable for the leak checker of a sanitizer build.
            static const ClusterLock* const held = new ClusterLock(params(), settings(std::chrono::seconds(5)));
            static_cast<void>(held);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(rows(), "0");
}

}  // namespace
}  // namespace cluster_test
