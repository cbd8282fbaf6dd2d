#include "live/run_lock.h"

#include "live/failure_advice.h"
#include "live/lock_wait.h"
#include "live/wait_text.h"
#include "mysql/literal.h"

namespace live {
namespace {

std::string cell(const mysql::Row& row, std::size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

// The holder of the lock when it is a statement waiting for free disk space, which
// a run leaving on a signal lets finish; SHOW PROCESSLIST, as the server answers it
// without a temporary table while its disk is full. Id, User, Host, db, Command,
// Time, State, Info.
std::optional<ProcessRow> holderWaitingForDisk(mysql::TMyConnection& connection, const std::string& name) {
    const mysql::QueryResult holder =
        connection.Execute("SELECT IS_USED_LOCK(" + mysql::quoteString(name, connection.NoBackslashEscapes()) + ")");
    if (holder.rows.empty()) return std::nullopt;
    const std::string id = cell(holder.rows.front(), 0);
    for (const mysql::Row& row : connection.Execute("SHOW PROCESSLIST").rows) {
        if (id.empty() || cell(row, 0) != id || cell(row, 4) != "Query" || !waitsForDisk(cell(row, 6))) continue;
        return ProcessRow{.id = std::stoull(id), .db = cell(row, 3), .command = cell(row, 4), .state = cell(row, 6),
                          .info = cell(row, 7)};
    }
    return std::nullopt;
}

}  // namespace

void takeRunLock(mysql::TMyConnection& connection, mysql::TMyQuery& lock, const std::string& name,
                 const std::string& takenMessage) {
    lock.Close();
    lock.Open();
    if (lock.FieldByName("taken").AsString() != "1") {
        if (const std::optional<ProcessRow> waiting = holderWaitingForDisk(connection, name)) {
            throw startAgain("An earlier run was stopped while its statement waited for free disk space, and " +
                                 leftWaitingForDiskText(*waiting) + " (the statement holds the lock '" + name +
                                 "'): this start changed nothing",
                             "once the server's disk has room and that statement has ended");
        }
        throw startAgain(takenMessage, "when that run has ended");
    }
    limitLockWaits(connection);
}

}  // namespace live
