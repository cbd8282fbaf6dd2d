#pragma once
// One logged-in conversation with a MySQL server (TCP or Unix socket), in the text protocol.
// Blocking; every read waits at most the timeout that applies (login or statement).
// The protocol's encoding and decoding live in mysql/net/ (wire/, exchange/) and know nothing of
// sockets; this class only moves their bytes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/errors.h"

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
    std::string user = "root";
    std::string password;
    std::string database;                     // empty: none at login
    std::optional<std::string> characterSet;  // unset: echo the server's collation byte
    bool getServerPublicKey = false;          // caching_sha2: may ask the server for its RSA key
    std::string serverPublicKeyPath;          // caching_sha2: pinned RSA public key (PEM)
    std::chrono::seconds loginTimeout{15};
    std::chrono::seconds statementTimeout{31536000};
};

// Column types and flags as the protocol numbers them.
enum class FieldType : std::uint8_t {
    Decimal = 0x00, Tiny = 0x01, Short = 0x02, Long = 0x03, Float = 0x04, Double = 0x05,
    Null = 0x06, Timestamp = 0x07, LongLong = 0x08, Int24 = 0x09, Date = 0x0a, Time = 0x0b,
    DateTime = 0x0c, Year = 0x0d, NewDate = 0x0e, VarChar = 0x0f, Bit = 0x10,
    Json = 0xf5, NewDecimal = 0xf6, Enum = 0xf7, Set = 0xf8, TinyBlob = 0xf9,
    MediumBlob = 0xfa, LongBlob = 0xfb, Blob = 0xfc, VarString = 0xfd, String = 0xfe,
    Geometry = 0xff,
};

namespace column_flag {
inline constexpr std::uint16_t kNotNull = 0x0001;
inline constexpr std::uint16_t kPrimaryKey = 0x0002;
inline constexpr std::uint16_t kUniqueKey = 0x0004;
inline constexpr std::uint16_t kMultipleKey = 0x0008;
inline constexpr std::uint16_t kBlob = 0x0010;
inline constexpr std::uint16_t kUnsigned = 0x0020;
inline constexpr std::uint16_t kBinary = 0x0080;
inline constexpr std::uint16_t kAutoIncrement = 0x0200;
}  // namespace column_flag

namespace server_status {
inline constexpr std::uint16_t kNoBackslashEscapes = 0x0200;
}

struct ColumnDefinition {
    std::string schema, table, orgTable, name, orgName;
    std::uint16_t characterSet = 0;
    std::uint32_t columnLength = 0;
    FieldType type = FieldType::Null;
    std::uint16_t flags = 0;
    std::uint8_t decimals = 0;
};

using Cell = std::optional<std::string>;  // std::nullopt is SQL NULL, distinct from ""
using Row = std::vector<Cell>;

struct QueryResult {
    bool hasResultSet = false;
    std::vector<ColumnDefinition> columns;
    std::vector<Row> rows;
    // From the OK packet (statements without a result set). With found-rows the
    // affected count of an UPDATE is the number of rows it matched.
    std::uint64_t affectedRows = 0;
    std::uint64_t lastInsertId = 0;
    std::uint16_t warnings = 0;
    std::string info;  // e.g. "Rows matched: 1  Changed: 0  Warnings: 0"
};

// The answer to one query of a pipeline: its result, or the server's error for it
// (the stream still in step, the queries behind it answered as usual).
struct PipelinedAnswer {
    QueryResult result;
    std::optional<EMyError> error;
};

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
    // Pipelining, text queries only: send() queues a query without waiting for
    // anything; receive() sends what is queued and returns the answer to the oldest
    // query not yet answered, in the order they were queued. The server's error for a
    // query comes as its answer's error, the stream still in step; a lost connection or
    // a malformed packet throws as query() does. query() and selectDatabase() first
    // read the answers still outstanding and keep them for receive().
    virtual void send(std::string_view sql) = 0;
    virtual PipelinedAnswer receive() = 0;
    // Forgets the queued queries that have not gone out yet; returns how many.
    virtual std::size_t dropUnsent() noexcept = 0;
    // COM_INIT_DB: switches the current database without reconnecting.
    virtual void selectDatabase(std::string_view name) = 0;
    // COM_QUIT without waiting for a reply, then closes the socket. Idempotent.
    virtual void quit() noexcept = 0;

    // Status flags of the server's last OK or EOF (e.g. NO_BACKSLASH_ESCAPES).
    virtual std::uint16_t serverStatus() const noexcept = 0;
    virtual const std::string& serverVersion() const noexcept = 0;
};

}  // namespace mysql
