#pragma once
// The connection component: one login to the server, opened on first use and kept
// until the program ends. It starts no transaction of its own; statements run under
// the server's autocommit unless a statement sent through it turns that off.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mysql/net/session.h"
#include "mysql/row_identity.h"

namespace mysql {

// Reads from beside a connection, on a login of its own, what the connection's long
// waits are for, and ends on the server a statement that a signal cut short (the
// live layer's wait watch). The connection asks for it at the first of those.
class WaitObserver {
public:
    virtual ~WaitObserver() = default;
    // The line for connection `id`, which has waited `waited` for its answer.
    virtual std::string describe(std::uint32_t id, std::chrono::milliseconds waited) = 0;
    // Ends on the server the statement connection `id` runs; what it left running
    // there instead, for the run's report, or "" when the statement was ended.
    virtual std::string endStatement(std::uint32_t id) noexcept = 0;
};

// Makes the observer of a connection, given the settings it logged in with.
using WaitObserverMaker = std::function<std::unique_ptr<WaitObserver>(const ConnectParams& watched)>;

class TMyConnection {
public:
    explicit TMyConnection(ConnectParams params);  // closed; params.database is the Database
    ~TMyConnection();                              // Close()
    TMyConnection(const TMyConnection&) = delete;
    TMyConnection& operator=(const TMyConnection&) = delete;

    void Open();            // logs in; does nothing when open
    void Close() noexcept;  // quit without waiting, close the socket
    bool Connected() const noexcept { return session_ != nullptr; }
    const std::string& Database() const noexcept { return params_.database; }
    // Open: switches the open connection's database (no reconnect). Closed: used at
    // the next login.
    void SetDatabase(std::string name);
    const ConnectParams& Params() const noexcept { return params_; }

    // For the components: opens on first use, sends one text query.
    QueryResult Execute(std::string_view sql);
    // For StatementPipeline: Send queues a text query without waiting for its answer
    // (opens on first use); Receive returns the answers in the order the queries were
    // queued; DropUnsent forgets the queued queries that have not gone out yet.
    void Send(std::string_view sql);
    PipelinedAnswer Receive();
    std::size_t DropUnsent() noexcept;
    // For StatementPipeline's prepared statements (mysql/net/session.h): Prepare opens on
    // first use; SendExecute queues an execution in line with Send's queries.
    std::shared_ptr<PreparedStatement> Prepare(std::string_view sql);
    void SendExecute(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params);
    void CloseStatement(const PreparedStatement& statement) noexcept;
    bool CachesMetadata() const noexcept { return session_ && session_->cachesMetadata(); }
    // Bytes read from the server on the current login; 0 while closed.
    std::uint64_t BytesReceived() const noexcept { return session_ ? session_->bytesReceived() : 0; }
    // From the server's last status flags; false while closed.
    bool NoBackslashEscapes() const noexcept;
    // Key membership of a table, read once per table while the connection stays open.
    const TableIndex& IndexOf(const std::string& schema, const std::string& table);

    // Without an observer, a statement that a signal cut short is left to the server
    // and a long wait is not shown.
    void SetWaitObserver(WaitObserverMaker make) { makeWaitObserver_ = std::move(make); }
    // While a statement waits longer than about two seconds for its answer, show is
    // called with what the observer says the connection waits for and who holds it,
    // refreshed about every second, and with "" once the answer came. show must not
    // use this connection.
    void SetWaitDisplay(std::function<void(const std::string& text)> show);
    // Shows a text of the caller's in the same place ("" takes it away), such as the
    // pause between two tries of a statement.
    void ShowWait(const std::string& text) noexcept;
    // While set, a wait is told as lasting since then (the first of several tries
    // of one statement) rather than since its own start.
    void CountWaitsFrom(std::optional<std::chrono::steady_clock::time_point> start) noexcept {
        waitsCountedFrom_ = start;
    }

private:
    void ListenToWaits();
    WaitObserver* Observer();
    // After a signal: the statement the server still runs for this connection is
    // ended there, on the wait watch's connection, before the run leaves; what the
    // watch left running instead, or "".
    std::string EndStatementOnServer() noexcept;
    // Rethrows the signal's error, with what was left running on the server told.
    [[noreturn]] void LeaveAfterSignal(const EInterrupted& signal);


    ConnectParams params_;
    std::unique_ptr<Session> session_;
    std::map<std::pair<std::string, std::string>, TableIndex> indexes_;
    std::function<void(const std::string&)> waitDisplay_;
    WaitObserverMaker makeWaitObserver_;
    std::unique_ptr<WaitObserver> waitObserver_;  // made at the first long wait
    std::optional<std::chrono::steady_clock::time_point> waitsCountedFrom_;
};

}  // namespace mysql
