#include "live/cluster/server_checks.h"

#include "live/cluster/galera_tables.h"
#include "live/cluster/server_role.h"
#include "live/failure_advice.h"

namespace live::cluster {

bool refuseUnsafeServer(mysql::TMyConnection& connection, const std::vector<std::string>& changedTables) {
    const ServerRole role = readServerRole(connection);
    // read_only does not stop an account with SUPER (root), and what a replica is
    // given by hand stops its replication at the primary's own run.
    if (refusesChanges(role)) throw fixFirst(refusalMessage(role), refusalAdvice(role));
    if (!role.galera) return false;
    const std::vector<TableEngine> tables = tablesNotInnodb(connection, changedTables);
    if (!tables.empty()) throw fixFirst(notInnodbMessage(tables), notInnodbAdvice(tables));
    return true;
}

}  // namespace live::cluster
