#include "live/run_lock.h"

#include "live/failure_advice.h"
#include "live/lock_wait.h"

namespace live {

void takeRunLock(mysql::TMyConnection& connection, mysql::TMyQuery& lock, const std::string& takenMessage) {
    lock.Close();
    lock.Open();
    if (lock.FieldByName("taken").AsString() != "1") throw startAgain(takenMessage, "when that run has ended");
    limitLockWaits(connection);
}

}  // namespace live
