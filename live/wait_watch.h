#pragma once
// What the server says a run's connection is waiting for, and who holds it, read on
// a connection of the watch's own while the run's connection waits for an answer
// (it is in the middle of an exchange and cannot ask). The watch logs in at the
// first long wait, never before, and without a database, so the run's own
// conversation stays as it is. What the account may not read is left out; when
// nothing can be read (the login refused, the server too busy to answer), the text
// only says how long the run has waited.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "live/wait_text.h"
#include "mysql/connection.h"
#include "mysql/net/session.h"

namespace live {

class WaitWatch : public mysql::WaitObserver {
public:
    // watched: the settings the run's connection logged in with.
    explicit WaitWatch(const mysql::ConnectParams& watched);
    ~WaitWatch() override;
    WaitWatch(const WaitWatch&) = delete;
    WaitWatch& operator=(const WaitWatch&) = delete;

    // The line for connection `id`, which has waited `waited` for its answer. The
    // server is read at most about once a second; between readings the last one is
    // told again with the time brought up to date.
    std::string describe(std::uint32_t id, std::chrono::milliseconds waited) override;

    // Ends the statement connection `id` runs on the server (KILL QUERY; KILL when
    // that does not end it), waiting a few seconds for the server to let it go: for
    // a run that leaves on a signal while its statement waits for a table, which it
    // would otherwise hold until the server itself gives up. A write that waits for
    // free disk space is left to finish (the server waits so only for tables without
    // transactions, which a write ended midway can leave damaged): the text says so.
    // Works after a signal was noted; gives up silently.
    std::string endStatement(std::uint32_t id) noexcept override;

private:
    std::vector<ProcessRow> processes();
    bool statementEnded(std::uint32_t id);
    WaitReading read(std::uint32_t id);
    void readHolders(WaitReading& reading, const std::vector<ProcessRow>& processes);
    bool readRowLock(WaitReading& reading);
    bool lockInfoAvailable();

    mysql::ConnectParams params_;
    std::unique_ptr<mysql::Session> session_;
    bool givenUp_ = false;                // a reading failed past a server's refusal: no more tries
    std::optional<bool> lockInfo_;        // information_schema.METADATA_LOCK_INFO is there to read
    bool innodbLocksReadable_ = true;     // the account may read InnoDB's lock tables (PROCESS)
    std::optional<std::uint32_t> lastId_;
    WaitReading last_;
    std::chrono::steady_clock::time_point lastRead_;
};

// Gives connection a wait watch: a statement that a signal cut short is then ended
// on the server, and, with show, the connection's long waits are shown
// (TMyConnection::SetWaitDisplay). Before the first statement.
void watchWaits(mysql::TMyConnection& connection, std::function<void(const std::string& text)> show = {});

}  // namespace live
