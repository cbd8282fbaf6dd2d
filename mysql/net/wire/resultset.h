#pragma once
// The packets of a text result set: the column count, one column definition
// (protocol 4.1) per column, and the rows, each cell a length-encoded string
// or 0xFB for NULL. Cell bytes are kept exactly as sent.
#include <cstdint>
#include <optional>
#include <string_view>

#include "mysql/net/wire/values.h"

namespace mysql::net {

// More columns than any server allows in one table or result.
inline constexpr std::uint64_t kMaxColumns = 4096;

std::optional<std::uint64_t> decodeColumnCount(std::string_view payload);
std::optional<ColumnDefinition> decodeColumnDefinition(std::string_view payload);
// A row must have exactly columnCount cells and nothing after them.
std::optional<Row> decodeTextRow(std::string_view payload, std::size_t columnCount);

}  // namespace mysql::net
