/*
 * Starts and tears down replicated servers through the testdb script, each object in a temporary
 * directory of its own. A ReplicationPair starts the primary before the replica, and the replica
 * is pointed at the primary's directory. Its destructor stops the replica first, then the primary,
 * then removes the directory. waitForReplica and replicationState read the servers through SHOW
 * statements sent over their SqlClients.
 */
#include "tests/cluster/server_rig.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace cluster_test {
namespace {

std::string freshDirectory(const std::string& kind) {
    static int number = 0;
    // The pid and a per-process counter keep directories apart across processes and objects, e.g.
    // TempDir + "cluster_replication_4321_0".
    return testing::TempDir() + "cluster_" + kind + "_" + std::to_string(::getpid()) + "_" + std::to_string(number++);
}

void removeServers(const std::string& dir) {
    // A failed stop is swallowed so the directory is still removed; the exit status of rm is
    // ignored.
    try {
        testdb("stop '" + dir + "'");
    } catch (const std::exception&) {
        // nothing left to stop
    }
    const int status = std::system(("rm -rf '" + dir + "'").c_str());
    static_cast<void>(status);
}

}  // namespace

// Members are initialised in declaration order, so dir_ is set before each comma expression runs
// testdb and only then opens a client on the started server.
ReplicationPair::ReplicationPair(const std::string& binlogFormat)
    : dir_(freshDirectory("replication")),
      primary_((testdb("start '" + dir_ + "/primary' --server-id=1 --log-bin=primary-bin --binlog-format=" +
                       binlogFormat),
                serverIn(dir_ + "/primary"))),
      replica_((testdb("replica '" + dir_ + "/replica' '" + dir_ + "/primary'"), serverIn(dir_ + "/replica"))) {}

ReplicationPair::~ReplicationPair() {
    removeServers(dir_ + "/replica");
    removeServers(dir_ + "/primary");
    removeServers(dir_);
}

void ReplicationPair::waitForReplica() const {
    const testing_support::ResultRows status = primary_.rows("SHOW MASTER STATUS");
    if (status.empty() || status[0].size() < 2) throw std::runtime_error("the primary logs nothing");
    const std::string waited =
        replica_.value("SELECT MASTER_POS_WAIT('" + status[0][0] + "', " + status[0][1] + ", 600)");
    // MASTER_POS_WAIT gives NULL when the replica is not replicating and -1 on the 600-second
    // timeout; both throw.
    if (waited == "NULL" || waited == "-1") {
        throw std::runtime_error("the replica did not catch up (" + waited + "): " + replicationState());
    }
}

std::string ReplicationPair::replicationState() const {
    const testing_support::ResultRows status = replica_.rows("SHOW SLAVE STATUS");
    // The size check guards indices 10, 11, 18 and 19 read below.
    if (status.empty() || status[0].size() < 20) return "not replicating";
    // Slave_IO_Running, Slave_SQL_Running, Last_Errno, Last_Error
    return status[0][10] + " " + status[0][11] + " " + status[0][18] + (status[0][19].empty() ? "" : " " + status[0][19]);
}

GaleraCluster::GaleraCluster(int nodes) : dir_(freshDirectory("galera")) {
    testdb("galera '" + dir_ + "' " + std::to_string(nodes));
    // node(0) is the server in subdirectory "1".
    for (int i = 1; i <= nodes; ++i) nodes_.emplace_back(serverIn(dir_ + "/" + std::to_string(i)));
}

GaleraCluster::~GaleraCluster() { removeServers(dir_); }

void GaleraCluster::waitForNodes() const {
    // A read that waits for the node to apply what the cluster committed before it.
    for (const auto& node : nodes_) node.value("SET SESSION wsrep_sync_wait=1; SELECT 1");
}

}  // namespace cluster_test
