#pragma once
// Waits for tables that other connections hold, bounded so that the application
// beside a run never stalls for long. A statement that needs a table's metadata lock
// (ALTER, CREATE, DROP, LOCK TABLES) queues every later statement on that table
// behind it while it waits; so the run's session waits at most kLockTry at a time,
// then steps back for kLockPause, in which the application's queued statements run,
// and tries again, until the connection's lockWaitTotal is spent. A row lock wait
// (InnoDB) is bounded by the same kLockTry.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "mysql/connection.h"

namespace live {

inline constexpr std::chrono::seconds kLockTry{3};
inline constexpr std::chrono::seconds kLockPause{2};

// The server's error for a lock wait that ran out (metadata, table or row lock).
inline constexpr int kLockWaitTimeoutError = 1205;

// "SET SESSION lock_wait_timeout=3, innodb_lock_wait_timeout=3"
std::string sessionLockTimeoutsSql();

// Sends sessionLockTimeoutsSql on the connection (logs in first when closed).
void limitLockWaits(mysql::TMyConnection& connection);

// Runs attempt, which sends one statement that either does all it does or nothing
// (the server rolls back a statement whose lock wait ran out). While it fails for a
// lock wait, pauses and tries again, showing each pause where the connection shows
// its waits (TMyConnection::SetWaitDisplay); when the
// connection's lockWaitTotal is spent, throws an error that names `what` ("the table
// baza.tarifi") and the time waited, with the advice to start again once it is free.
void retryLockWaits(mysql::TMyConnection& connection, std::string_view what, const std::function<void()>& attempt);

}  // namespace live
