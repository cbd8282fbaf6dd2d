#pragma once
// The lock that keeps two runs apart on a Galera cluster. GET_LOCK is a lock of one
// node: a second node grants the same name at the same time. This lock is a row of
// a small InnoDB table, which Galera replicates to every node: the row names its
// owner and carries a heartbeat that a thread of the run renews on a connection of
// its own. A start finds the row and stops, unless the heartbeat is older than the
// bound (the run was killed or lost its node) or the owner's connection is gone
// from this same node; then it takes the lock over. Two starts that insert the row
// at once on two nodes are settled by Galera's certification: one of them fails.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "mysql/connection.h"

namespace mysql::cluster {

struct ClusterLockSettings {
    std::string database;  // where the lock table is (created when missing)
    std::string name;      // the lock's name, one row
    // Begins the message of a start that finds the lock held, e.g. "Another tariff
    // update is running in this cluster".
    std::string heldBy;
    std::chrono::seconds heartbeat{5};
    std::chrono::seconds staleAfter{60};
};

inline constexpr const char* kLockTable = "maintenance_run_lock";

class ClusterLock {
public:
    // Logs in with the settings and takes the lock, or throws EAdvisedError (start
    // again) naming the node that holds it.
    ClusterLock(ConnectParams params, ClusterLockSettings settings);
    ~ClusterLock();  // stops the heartbeat and deletes the row
    ClusterLock(const ClusterLock&) = delete;
    ClusterLock& operator=(const ClusterLock&) = delete;

private:
    void take();
    bool tryInsert();
    bool tryTakeOver(const std::string& previousOwner);
    void beat();
    void release() noexcept;

    ClusterLockSettings settings_;
    TMyConnection connection_;
    std::string owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread heartbeat_;
};

}  // namespace mysql::cluster
