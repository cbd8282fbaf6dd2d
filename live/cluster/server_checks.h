#pragma once
// The checks both programs make right after login, before any change, in a
// replicated setup: a replica is refused, and on a Galera node so are tables to
// change that are not InnoDB.
#include <string>
#include <vector>

#include "mysql/connection.h"

namespace live::cluster {

// Throws EAdvisedError (fix first) on a replica, or on a Galera node where the
// query (columns db, tbl, engine: the tables the run would change) lists one that
// is not InnoDB. True on a Galera node.
bool refuseUnsafeServer(mysql::TMyConnection& connection, const std::vector<std::string>& changedTables);

}  // namespace live::cluster
