/*
 * Gives each column type's text, as the text protocol sends it, one canonical form, so values can
 * be compared, shown and written into SQL. valueKindOf maps a FieldType to a ValueKind, and
 * canonicalValue dispatches on that kind to one of the canonical* parsers. sameValue, sqlValue and
 * displayValue each build on canonicalValue. A nullopt from a parser means the text is no value of
 * that kind; the callers then fall back to the raw bytes, compared byte by byte or written as a
 * quoted string.
 */
#include "mysql/field_value.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "mysql/literal.h"

namespace mysql {

namespace {

// Empty text is not digits, so a lone sign ("-" or "+") is refused by the callers once they strip
// it.
bool allDigits(std::string_view s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Integers of any width the server has (BIGINT UNSIGNED included), as plain digits.
std::optional<std::string> canonicalInteger(std::string_view text) {
    // The sign is read before it is stripped. "-007" gives "-7", and "-0" or "-000" give "0", so
    // zero has one form.
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    if (!allDigits(text)) return std::nullopt;
    const auto first = text.find_first_not_of('0');
    std::string digits(first == std::string_view::npos ? std::string_view("0") : text.substr(first));
    return (negative && digits != "0") ? "-" + digits : digits;
}

// Floating values may come with an exponent ("1e20"); those are valid SQL numbers as
// they are. Plain ones take the decimal form.
std::optional<std::string> canonicalFloat(std::string_view text) {
    // A plain decimal ("2.50" -> "2.5") is tried first. Otherwise the text is kept unchanged only
    // if from_chars parses all of it as a double and it holds an e or E, so "1e20" stays "1e20"
    // while "1x" or "inf" give nullopt.
    if (auto plain = canonicalDecimal(text)) return plain;
    double parsed = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || text.find_first_of("eE") == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(text);
}

// A BIT value's bytes, most significant first, as the number they make; a BIT
// column holds at most 64 bits.
std::optional<std::string> canonicalBits(std::string_view bytes) {
    // More than 8 bytes cannot fit the 64-bit number. Each byte shifts the total left by 8, so
    // bytes 0x01 0x00 give "256", and no bytes give "0".
    if (bytes.size() > sizeof(std::uint64_t)) return std::nullopt;
    std::uint64_t number = 0;
    for (const char byte : bytes) number = (number << 8) | static_cast<unsigned char>(byte);
    return std::to_string(number);
}

// Dates and date-times as their fields, zero-padded; a fraction of seconds is kept.
std::optional<std::string> canonicalDateTime(std::string_view text, bool withTime) {
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    int used = 0;
    const std::string copy(text);
    // %n does not count toward the return value. The second %n overwrites used only when all three
    // time fields were read, so used marks the end of whatever was parsed. Four or five fields (a
    // partial time) are refused.
    const int fields = std::sscanf(copy.c_str(), "%4u-%2u-%2u%n %2u:%2u:%2u%n", &y, &mo, &d, &used, &h,
                                   &mi, &s, &used);
    if (fields != 3 && fields != 6) return std::nullopt;
    std::string rest = copy.substr(static_cast<std::size_t>(used));
    // Anything after the parsed fields is refused, except a fraction of seconds (a point, then
    // digits) after a full date-time on a date-time column.
    if (!rest.empty() && !(withTime && fields == 6 && rest[0] == '.' && allDigits(rest.substr(1)))) {
        return std::nullopt;
    }
    char buffer[40];
    if (!withTime) {
        std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", y, mo, d);
        return std::string(buffer);
    }
    // Example: "999-1-2 3:4:5.25" gives "0999-01-02 03:04:05.25".
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", y, mo, d, h, mi, s);
    return std::string(buffer) + rest;
}

}  // namespace

ValueKind valueKindOf(FieldType type) {
    switch (type) {
    case FieldType::Tiny: case FieldType::Short: case FieldType::Long: case FieldType::LongLong:
    case FieldType::Int24: case FieldType::Year:
        return ValueKind::Integer;
    case FieldType::Decimal: case FieldType::NewDecimal:
        return ValueKind::Decimal;
    case FieldType::Float: case FieldType::Double:
        return ValueKind::Float;
    case FieldType::Date: case FieldType::NewDate:
        return ValueKind::Date;
    case FieldType::DateTime: case FieldType::Timestamp:
        return ValueKind::DateTime;
    case FieldType::Bit:
        return ValueKind::Bits;
    default:
        return ValueKind::Text;
    }
}

std::optional<std::string> canonicalDecimal(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    const auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // Empty text or a lone point is refused; "5." and ".5" are accepted.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !allDigits(whole)) ||
        (!fraction.empty() && !allDigits(fraction))) {
        return std::nullopt;
    }
    // find_first_not_of gives npos for all zeros, and min clamps it to the size, so "000" becomes
    // empty and later "0".
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    // For an all-zero fraction find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // fraction is dropped: "10.00" -> "10", ".5" -> "0.5".
    fraction.remove_suffix(fraction.size() - std::min(fraction.find_last_not_of('0') + 1, fraction.size()));
    std::string number = whole.empty() ? "0" : std::string(whole);
    if (!fraction.empty()) number += "." + std::string(fraction);
    return (negative && number != "0") ? "-" + number : number;
}

std::optional<std::string> canonicalValue(ValueKind kind, std::string_view text) {
    switch (kind) {
    case ValueKind::Integer: return canonicalInteger(text);
    case ValueKind::Decimal: return canonicalDecimal(text);
    case ValueKind::Float: return canonicalFloat(text);
    case ValueKind::Date: return canonicalDateTime(text, false);
    case ValueKind::DateTime: return canonicalDateTime(text, true);
    case ValueKind::Bits: return canonicalBits(text);
    case ValueKind::Text: break;
    }
    // Text values are their own canonical form.
    return std::string(text);
}

bool sameValue(const ColumnDefinition& column, const Cell& a, const Cell& b) {
    // NULL equals only NULL.
    if (!a || !b) return !a && !b;
    const ValueKind kind = valueKindOf(column.type);
    if (kind == ValueKind::Text) return *a == *b;
    const auto ca = canonicalValue(kind, *a);
    const auto cb = canonicalValue(kind, *b);
    // When either side fails to parse, the raw bytes decide. As decimals "5.00" and "5" are equal,
    // while "abc" and "5" are compared as text.
    return ca && cb ? *ca == *cb : *a == *b;
}

std::string sqlValue(const ColumnDefinition& column, const Cell& value, bool noBackslashEscapes) {
    if (!value) return "NULL";
    const ValueKind kind = valueKindOf(column.type);
    const auto canonical = canonicalValue(kind, *value);
    switch (kind) {
    case ValueKind::Integer: case ValueKind::Decimal: case ValueKind::Float: case ValueKind::Bits:
        // Unquoted, so only a checked number may go out this way. A BIT value as a
        // string would be compared as a number made of its text, and refused.
        if (canonical) return *canonical;
        // Text that did not parse as a number is quoted, so it reaches the server as a literal
        // rather than as SQL.
        return quoteString(*value, noBackslashEscapes);
    case ValueKind::Date: case ValueKind::DateTime:
        // A parsed date is written padded ("7-1-5" -> '0007-01-05'); one that did not parse goes
        // out as sent, still quoted.
        return quoteString(canonical ? *canonical : *value, noBackslashEscapes);
    case ValueKind::Text: break;
    }
    return quoteString(*value, noBackslashEscapes);
}

std::string displayValue(const ColumnDefinition& column, const std::string& value) {
    const ValueKind kind = valueKindOf(column.type);
    if (kind == ValueKind::Decimal || kind == ValueKind::Float) {
        // Integers, dates and BIT bytes are shown as the server sent them.
        if (auto canonical = canonicalValue(kind, value)) return *canonical;
    }
    return value;
}

}  // namespace mysql
