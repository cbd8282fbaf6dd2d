#pragma once
// The lock that keeps two runs apart on a Galera cluster. GET_LOCK is a lock of one
// node: a second node grants the same name at the same time. This lock is a row of
// a small InnoDB table, which Galera replicates to every node: the row names its
// owner and carries a heartbeat that a thread of the run renews on a connection of
// its own. A start that finds the row watches its heartbeat: one that moves is a
// live run, and the start stops; one that stands still for the bound (the run was
// killed or lost its node, or the row was written by hand) is taken over, and so is
// a row whose owner's connection is gone from this same node. The nodes' clocks are
// never compared. Two starts that insert the row at once on two nodes are settled
// by Galera's certification: one of them fails. The run deletes the row at its end,
// also after a signal.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "mysql/connection.h"

namespace live::cluster {

struct ClusterLockSettings {
    std::string database;  // where the lock table is (created when missing)
    std::string name;      // the lock's name, one row
    // Begins the message of a start that finds the lock held, e.g. "Another tariff
    // update is running in this cluster".
    std::string heldBy;
    std::chrono::seconds heartbeat{5};
    // How long a start watches a heartbeat that does not move before it takes the
    // row over: a few beats, so that a late one is not taken for a dead run.
    std::chrono::seconds staleAfter{20};
};

inline constexpr const char* kLockTable = "maintenance_run_lock";

class ClusterLock {
public:
    // Logs in with the settings and takes the lock, or throws EAdvisedError (start
    // again) naming the node that holds it.
    ClusterLock(mysql::ConnectParams params, ClusterLockSettings settings);
    // Stops the heartbeat and deletes the row, also after a signal. A process that
    // ends by exit() with the lock still held (its window's display went away) does
    // the same on its way out.
    ~ClusterLock();
    ClusterLock(const ClusterLock&) = delete;
    ClusterLock& operator=(const ClusterLock&) = delete;

private:
    struct Holder {
        std::string owner;
        std::string node;
        std::string heartbeat;  // as the row holds it: compared, never taken for a time
        bool gone = false;      // its connection is no longer on this node
    };

    void take();
    bool tryInsert();
    std::optional<Holder> readHolder();
    // Watches the row for up to the bound: true when it stood still, false when its
    // run renewed it, released it or another start took it.
    bool standsStill(const Holder& found);
    bool tryTakeOver(const Holder& previous);
    void beat();
    void end() noexcept;  // once: the heartbeat stopped, the row deleted
    void release() noexcept;
    void deleteRow();
    static void endAllAtExit();

    ClusterLockSettings settings_;
    mysql::TMyConnection connection_;
    std::string owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::once_flag ended_;
    std::thread heartbeat_;
};

// Frees a run's lock, if it took one, when the run's job ends, however it ends:
// before an error box is shown, which may stay open for long.
class ReleasedAtJobEnd {
public:
    explicit ReleasedAtJobEnd(std::optional<ClusterLock>& lock) noexcept : lock_(lock) {}
    ~ReleasedAtJobEnd() { lock_.reset(); }
    ReleasedAtJobEnd(const ReleasedAtJobEnd&) = delete;
    ReleasedAtJobEnd& operator=(const ReleasedAtJobEnd&) = delete;

private:
    std::optional<ClusterLock>& lock_;
};

}  // namespace live::cluster
