#pragma once
// Column values by type: how they are shown, compared and written into SQL text.
// The text protocol sends every value as text; these functions give that text the
// meaning of the column's type.
#include <optional>
#include <string>
#include <string_view>

#include "mysql/net/session.h"

namespace mysql {

// Bits: a BIT column's value, which comes as its bytes (most significant first) and
// is compared and written as the number they make.
enum class ValueKind { Text, Integer, Decimal, Float, Date, DateTime, Bits };

ValueKind valueKindOf(FieldType type);

// A decimal number with a point and no trailing zeros ("17.50" -> "17.5",
// "0.00" -> "0", "10.00" -> "10", "-0.50" -> "-0.5"); nullopt for text that is no
// plain decimal number.
std::optional<std::string> canonicalDecimal(std::string_view text);

// The value in the form its kind is compared and written in; nullopt when the text
// is no value of that kind (text values are always themselves).
std::optional<std::string> canonicalValue(ValueKind kind, std::string_view text);

// Equal as values of the column's type: decimal "5.00" equals "5", text compares by
// bytes, integers and dates by value, NULL equals only NULL.
bool sameValue(const ColumnDefinition& column, const Cell& a, const Cell& b);

// The value as SQL text: text as an escaped string literal, numbers unquoted, dates
// as 'YYYY-MM-DD', date-and-time as 'YYYY-MM-DD HH:NN:SS', NULL as NULL.
std::string sqlValue(const ColumnDefinition& column, const Cell& value, bool noBackslashEscapes);

// What a field shows: decimal and floating numbers canonical, the rest as sent.
std::string displayValue(const ColumnDefinition& column, const std::string& value);

}  // namespace mysql
