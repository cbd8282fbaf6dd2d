#pragma once
// A row of a prepared statement's result set (the binary protocol) given back as
// the text protocol would have sent it: the same bytes for strings and decimals,
// the same digits for integers (zero-filled where the column says so), dates and
// times as the server writes them, NULL as NULL. Floating-point columns have no
// text form that can be rebuilt exactly from their binary value: a row with one of
// them is refused.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "mysql/net/wire/values.h"

namespace mysql::net {

// Whether a column's values can be given exactly as the text protocol gives them.
bool hasExactTextForm(const ColumnDefinition& column) noexcept;

// A row must start with 0x00, carry its NULL bitmap and exactly one value for each
// column not NULL, and nothing after them. Nothing for a malformed row or for a
// column without an exact text form.
std::optional<Row> decodeBinaryRow(std::string_view payload, const std::vector<ColumnDefinition>& columns);

}  // namespace mysql::net
