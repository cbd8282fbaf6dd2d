// What the server is in a replicated setup, found out before the first change.
#include "live/cluster/server_checks.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {

void TForm1::CheckServer() {
    MyConnection1.Open();
    summary.Reached(Step::Server);
    const bool galera = live::cluster::refuseUnsafeServer(MyConnection1, kChangedTablesSql);
    if (!galera || summary.DryRun()) return;  // a dry run may run beside an update
    summary.Reached(Step::Lock);
    mysql::ConnectParams params = MyConnection1.Params();
    params.database = kClusterLockDatabase;
    clusterLock_.emplace(std::move(params), live::cluster::ClusterLockSettings{
                                                .database = kClusterLockDatabase,
                                                .name = kRunLockName,
                                                .heldBy = kClusterLockTakenText});
}

}  // namespace tariffupdate
