#pragma once
// One logged-in conversation with a MySQL server (TCP or Unix socket), in the text protocol.
// Blocking for its callers; every wait is at most the timeout that applies (login or
// statement). Pipelined queries go out while their answers are read, side by side.
// The protocol's encoding and decoding live beside it (wire/, exchange/) and know nothing of
// sockets; this class only moves their bytes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/net/errors.h"
#include "mysql/net/wire/values.h"

namespace mysql {

// How the client reaches the server: Auto takes the Unix socket for "localhost" (or
// no host) and TCP for any other name or address, as the standard clients do.
enum class Protocol : std::uint8_t { Auto, Tcp, Socket };

// TLS as the standard clients ask for it. Preferred: TLS when the server offers it,
// unverified; Required: TLS or no login; VerifyCa: the chain too; VerifyIdentity:
// the chain and the host name or address.
enum class SslMode : std::uint8_t { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

struct TlsParams {
    SslMode mode = SslMode::Preferred;
    std::string ca, caPath, cert, key, cipher, tlsVersion;  // empty: not set
};

struct ConnectParams {
    std::string host = "localhost";
    Protocol protocol = Protocol::Auto;
    std::string socketPath = "/run/mysqld/mysqld.sock";
    TlsParams tls;
    std::uint16_t port = 3306;
    std::string user = "root";                // the settings put the login name here when none is set
    std::string password;
    std::string database;                     // empty: none at login
    std::optional<std::string> characterSet;  // unset: echo the server's collation byte
    bool getServerPublicKey = false;          // caching_sha2: may ask the server for its RSA key
    std::string serverPublicKeyPath;          // caching_sha2: pinned RSA public key (PEM)
    // The largest packet taken from the server after the login (a row, a value);
    // a larger one ends the connection with error 2020, as in the standard clients.
    std::size_t maxAllowedPacket = std::size_t{16} << 20;  // the mariadb client's default
    std::chrono::seconds loginTimeout{15};
    std::chrono::seconds statementTimeout{31536000};
    // How long a run's statements may wait in all, try after try, for a table that
    // other connections hold (lock-wait-timeout).
    std::chrono::seconds lockWaitTotal{180};
};

// The answer to one query of a pipeline: its result, or the server's error for it
// (the stream still in step, the queries behind it answered as usual).
struct PipelinedAnswer {
    QueryResult result;
    std::optional<EMyError> error;
};

// A statement the server keeps prepared on one connection: its id, how many
// parameters it takes, and the definitions of its result's columns as the server
// last sent them (kept for the answers that leave them out).
struct PreparedStatement {
    std::uint32_t id = 0;
    std::uint16_t paramCount = 0;
    std::vector<ColumnDefinition> columns;
};

// A wait for the server's answer that lasts: how long so far, and whether it is
// over (the answer came, or the wait ended in a failure).
struct AnswerWait {
    std::chrono::milliseconds waited{0};
    bool over = false;
};

// A wait for the server's answer is told once it has lasted this long, then about
// every kAnswerWaitRetold until it is over.
inline constexpr std::chrono::seconds kAnswerWaitTold{2};
inline constexpr std::chrono::seconds kAnswerWaitRetold{1};

class Session {
public:
    // Connects and logs in. Throws EMyError: kConnectFailed with
    // "Can't connect to MySQL server on '<host>' (10061)" when no TCP connection can
    // be made, kUnknownHost when the name does not resolve, kSocketUnreachable when
    // the Unix socket cannot be reached; the server's own error for a refused login.
    static std::unique_ptr<Session> open(const ConnectParams& params);

    virtual ~Session() = default;  // quits and closes if still open, never throws

    // Sends one text query (COM_QUERY) and reads the whole answer.
    virtual QueryResult query(std::string_view sql) = 0;
    // Pipelining (text queries; executions of prepared statements below): send()
    // queues a query without waiting for anything; receive() sends what is queued and returns the answer to the oldest
    // query not yet answered, in the order they were queued. The server's error for a
    // query comes as its answer's error, the stream still in step; a lost connection or
    // a malformed packet throws as query() does. query() and selectDatabase() first
    // read the answers still outstanding and keep them for receive().
    virtual void send(std::string_view sql) = 0;
    virtual PipelinedAnswer receive() = 0;
    // Forgets the queued queries that have not gone out yet; returns how many.
    virtual std::size_t dropUnsent() noexcept = 0;
    // Server-side prepared statements. prepare() reads the answers still outstanding
    // first, as query() does, and throws the server's error for a statement it
    // cannot prepare. sendExecute() queues an execution in the pipeline like send():
    // its answer comes from receive() in turn, its rows as a text query's would be.
    // closeStatement() tells the server to forget it (nothing to wait for); it is
    // for when nothing is outstanding and does nothing on a lost connection.
    virtual std::shared_ptr<PreparedStatement> prepare(std::string_view sql) = 0;
    virtual void sendExecute(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params) = 0;
    virtual void closeStatement(const PreparedStatement& statement) noexcept = 0;
    // Whether the server leaves out the column definitions of an execution that it
    // sent before (MariaDB's metadata cache, asked for when logging in).
    virtual bool cachesMetadata() const noexcept = 0;
    // Bytes read from the server since the connection was made.
    virtual std::uint64_t bytesReceived() const noexcept = 0;
    // COM_INIT_DB: switches the current database without reconnecting.
    virtual void selectDatabase(std::string_view name) = 0;
    // COM_QUIT without waiting for a reply, then closes the socket. Idempotent.
    virtual void quit() noexcept = 0;

    // Status flags of the server's last OK or EOF (e.g. NO_BACKSLASH_ESCAPES).
    virtual std::uint16_t serverStatus() const noexcept = 0;
    virtual const std::string& serverVersion() const noexcept = 0;
    // The id the server gave this connection when it logged in (CONNECTION_ID()),
    // as the server's process list shows it.
    virtual std::uint32_t connectionId() const noexcept = 0;

    // Told about each wait of a statement for the server's answer that lasts
    // kAnswerWaitTold or more (never while logging in or quitting), and once more,
    // with `over`, when it ends. It runs in the middle of the exchange: it must not
    // use this session; what it throws is dropped.
    virtual void setWaitListener(std::function<void(const AnswerWait&)> listener) = 0;
};

}  // namespace mysql
