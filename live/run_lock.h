#pragma once
// One run at a time on a server: the program's lock query (GET_LOCK with timeout 0,
// named after what the run changes) is opened on the run's connection, which the
// server holds the lock for until it ends, also when the program is killed.
#include <string>

#include "mysql/connection.h"
#include "mysql/query.h"

namespace live {

// Opens `lock` (a query whose column "taken" is 1 when the lock `name` was taken);
// when another run holds the lock, raises takenMessage as a failure a later start
// gets past, or, when the holder is an earlier run's statement still waiting for
// free disk space (left to finish after a signal), says that instead. Taken, the
// connection's lock waits are bounded from then on.
void takeRunLock(mysql::TMyConnection& connection, mysql::TMyQuery& lock, const std::string& name,
                 const std::string& takenMessage);

}  // namespace live
