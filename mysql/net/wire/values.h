#pragma once
// The values a server's answers carry, as the decoders hand them on: column
// types and flags, column definitions, rows and the result of one statement.
// Plain data, so that the wire layer needs nothing above it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mysql {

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

}  // namespace mysql
