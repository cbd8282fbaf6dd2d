// What the server is in a replicated setup, found out before the first change.
#include "alter/Glavna.h"
#include "alter/GlavnaDefinition.h"
#include "live/cluster/server_checks.h"

namespace alter {

void TfGlavna::CheckServer() {
    summary.Reached("checking the server (replica, Galera cluster)");
    const bool galera = live::cluster::refuseUnsafeServer(MyConnection1, kAlteredTablesSql);
    if (!galera || summary.DryRun()) return;  // a dry run may run beside an alteration
    summary.Reached("taking the lock of the alteration");
    clusterLock_.emplace(MyConnection1.Params(), live::cluster::ClusterLockSettings{
                                                     .database = kDatabase1,
                                                     .name = kRunLockName,
                                                     .heldBy = kClusterLockTakenText});
}

}  // namespace alter
