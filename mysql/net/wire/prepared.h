#pragma once
// The messages of server-side prepared statements: COM_STMT_PREPARE and its OK,
// COM_STMT_EXECUTE with string parameters, COM_STMT_CLOSE, and the column count
// that opens a result set (a text query's too). With MariaDB's metadata cache the column
// count is followed by one byte that says whether the column definitions follow or
// are those the client already holds for the statement.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/net/wire/values.h"

namespace mysql::net {

namespace command {
inline constexpr std::uint8_t kStmtPrepare = 0x16;
inline constexpr std::uint8_t kStmtExecute = 0x17;
inline constexpr std::uint8_t kStmtClose = 0x19;
}  // namespace command

// MariaDB's capabilities beyond the first 32 bits, as the greeting and the handshake
// response carry them (the bits above 32 of MariaDB's 64-bit set).
namespace mariadb_capability {
inline constexpr std::uint32_t kCacheMetadata = 0x00000010;
}  // namespace mariadb_capability

struct PrepareOk {
    std::uint32_t statementId = 0;
    std::uint16_t columnCount = 0;
    std::uint16_t paramCount = 0;
    std::uint16_t warnings = 0;
};

std::string encodePrepare(std::string_view sql);
// 0x00, the statement id, the counts, a reserved byte and (from 4.1 servers) the warnings.
std::optional<PrepareOk> decodePrepareOk(std::string_view payload);

// One execution without a cursor; each parameter a string (bytes as they are, in the
// connection's character set) or NULL, its type sent every time.
std::string encodeExecute(std::uint32_t statementId, const std::vector<Cell>& params);
std::string encodeClose(std::uint32_t statementId);

struct ResultColumnCount {
    std::uint64_t count = 0;
    bool metadataFollows = true;
};

// The column count that opens any result set, a text query's too. cacheMetadata:
// whether the connection asked for MariaDB's metadata cache, and so whether the flag
// byte is there.
std::optional<ResultColumnCount> decodeResultColumnCount(std::string_view payload, bool cacheMetadata);

}  // namespace mysql::net
