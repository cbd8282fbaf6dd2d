#pragma once
// The replicated servers these tests start for themselves through scripts/testdb,
// all on loopback, each in a directory of its own that goes with the object: a
// primary writing a binary log in a given format with a read-only replica, or a
// Galera cluster.
#include <string>
#include <vector>

#include "tests/support/own_server.h"
#include "tests/support/server_env.h"
#include "tests/support/sql_client.h"

namespace cluster_test {

using testing_support::serverIn;
using testing_support::testdb;

class ReplicationPair {
public:
    explicit ReplicationPair(const std::string& binlogFormat);
    ~ReplicationPair();
    ReplicationPair(const ReplicationPair&) = delete;
    ReplicationPair& operator=(const ReplicationPair&) = delete;

    const testing_support::SqlClient& primary() const { return primary_; }
    const testing_support::SqlClient& replica() const { return replica_; }
    // Waits until the replica has applied everything the primary has logged so far.
    void waitForReplica() const;
    // Slave_IO_Running, Slave_SQL_Running and Last_Errno (and Last_Error) of the
    // replica: "Yes Yes 0" while it replicates.
    std::string replicationState() const;

private:
    std::string dir_;
    testing_support::SqlClient primary_;
    testing_support::SqlClient replica_;
};

class GaleraCluster {
public:
    explicit GaleraCluster(int nodes);
    ~GaleraCluster();
    GaleraCluster(const GaleraCluster&) = delete;
    GaleraCluster& operator=(const GaleraCluster&) = delete;

    const testing_support::SqlClient& node(std::size_t index) const { return nodes_.at(index); }
    std::size_t size() const { return nodes_.size(); }
    // Waits until each node has applied every write the cluster has certified.
    void waitForNodes() const;

private:
    std::string dir_;
    std::vector<testing_support::SqlClient> nodes_;
};

}  // namespace cluster_test
