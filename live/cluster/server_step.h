#pragma once
// The step both programs take right after their first login, before any change:
// what the server is in a replicated setup and, on a Galera node, the lock of the
// run that every node sees. Each program's summary names the step's two parts in
// its own words, so the step is written over the summary and its steps' type.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live/cluster/cluster_lock.h"
#include "live/cluster/server_checks.h"
#include "mysql/connection.h"

namespace live::cluster {

// On the logged-in connection: refuses a replica, and on a Galera node a table that
// changedTables lists and that is not InnoDB (see refuseUnsafeServer). There a run
// that changes takes the cluster lock into `lock`, on a login of its own to the
// lock's database; a dry run takes none, as it may run beside a run that changes.
// The summary (Reached, DryRun) hears each part as it is reached.
template <class Summary, class Step>
void checkServer(mysql::TMyConnection& connection, const std::vector<std::string>& changedTables,
                 ClusterLockSettings lockSettings, std::optional<ClusterLock>& lock, Summary& summary,
                 Step checkingServer, Step takingLock) {
    summary.Reached(checkingServer);
    const bool galera = refuseUnsafeServer(connection, changedTables);
    if (!galera || summary.DryRun()) return;
    summary.Reached(takingLock);
    mysql::ConnectParams params = connection.Params();
    params.database = lockSettings.database;
    lock.emplace(std::move(params), std::move(lockSettings));
}

}  // namespace live::cluster
