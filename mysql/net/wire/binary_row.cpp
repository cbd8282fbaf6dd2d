/*
 * Turns one binary-protocol result row into the strings the text protocol would carry.
 * decodeBinaryRow reads the 0x00 header and the NULL bitmap, then calls valueText for each
 * non-NULL column. valueText picks a decoder by column type: integers are sign-extended from their
 * width and zero-filled, dates, datetimes and times are range-checked and formatted, and
 * length-encoded types are copied byte for byte. Float, Double and Null-typed values have no
 * decoder, so a row holding one fails as a whole. All decoders read from one shared ByteReader,
 * whose failure is checked after each value and at the end.
 */
#include "mysql/net/wire/binary_row.h"

#include <cstdio>
#include <string>

#include "mysql/net/wire/bytes.h"

namespace mysql::net {

namespace {

// The column-definition flag bit for ZEROFILL.
constexpr std::uint16_t kZeroFill = 0x0040;
// The first two bits of a row's NULL bitmap are reserved.
constexpr std::size_t kNullBitmapOffset = 2;

// An integer column's display width is at most 255; a wider zero-filled one comes
// from no real server and would have the client pad to any length it names.
constexpr std::uint32_t kMaxDisplayWidth = 255;

// bits holds the value read at its width, zero-extended to 64 bits.
std::optional<std::string> integerText(std::uint64_t bits, std::size_t width, const ColumnDefinition& column) {
    std::string text;
    if (column.flags & column_flag::kUnsigned) {
        text = std::to_string(bits);
    } else {
        // Sign-extend the value from its width.
        const unsigned shift = static_cast<unsigned>(64 - 8 * width);
        text = std::to_string(static_cast<std::int64_t>(bits << shift) >> shift);
    }
    // Zero-filled columns are unsigned: the padding never meets a sign.
    if ((column.flags & kZeroFill) && column.columnLength > kMaxDisplayWidth) return std::nullopt;
    // A 5-wide zero-filled column holding 42 becomes "00042"; text already as long as the width is
    // left alone.
    if ((column.flags & kZeroFill) && text.size() < column.columnLength)
        text.insert(0, column.columnLength - text.size(), '0');
    return text;
}

std::string twoDigits(unsigned value) {
    char buffer[8];
    // The modulo keeps the output to two digits; every caller here passes values already
    // range-checked.
    std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
    return buffer;
}

// The fraction as the column's decimals show it: "" for none.
std::string fraction(std::uint32_t microseconds, std::uint8_t decimals) {
    // Zero decimals shows no fraction, and values above 6 are treated the same.
    if (decimals == 0 || decimals > 6) return {};
    char buffer[16];
    // Microseconds always give six digits, which the column's decimals then cut: 120000 with 3
    // decimals gives ".120", and 5 with 6 decimals gives ".000005".
    std::snprintf(buffer, sizeof buffer, "%06u", static_cast<unsigned>(microseconds % 1000000));
    return "." + std::string(buffer, decimals);
}

// 0, 4, 7 or 11 bytes: year, month, day, then hour, minute, second, then microseconds.
std::optional<std::string> dateTimeText(ByteReader& in, const ColumnDefinition& column, bool withTime) {
    // The length byte tells which groups follow. Omitted ones stay zero, so length 0 reads as
    // "0000-00-00" and a time of 00:00:00.
    const std::uint8_t length = in.u8();
    if (length != 0 && length != 4 && length != 7 && length != 11) return std::nullopt;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t micro = 0;
    if (length >= 4) {
        year = in.u16();
        month = in.u8();
        day = in.u8();
    }
    if (length >= 7) {
        hour = in.u8();
        minute = in.u8();
        second = in.u8();
    }
    if (length == 11) micro = in.u32();
    // A zero month or day passes, as zero dates need them.
    if (year > 9999 || month > 12 || day > 31 || hour > 23 || minute > 59 || second > 59 || micro > 999999)
        return std::nullopt;
    char date[16];
    // The year gets four digits, so 987 shows as "0987".
    std::snprintf(date, sizeof date, "%04u-", year);
    std::string text = date + twoDigits(month) + "-" + twoDigits(day);
    // For Date columns, any time bytes read are dropped.
    if (!withTime) return text;
    return text + " " + twoDigits(hour) + ":" + twoDigits(minute) + ":" + twoDigits(second) +
           fraction(micro, column.decimals);
}

// 0, 8 or 12 bytes: sign, days, hour, minute, second, then microseconds; the text
// counts the days in its hours.
std::optional<std::string> timeText(ByteReader& in, const ColumnDefinition& column) {
    const std::uint8_t length = in.u8();
    if (length != 0 && length != 8 && length != 12) return std::nullopt;
    std::uint8_t negative = 0;
    std::uint32_t days = 0, micro = 0;
    unsigned hour = 0, minute = 0, second = 0;
    if (length >= 8) {
        negative = in.u8();
        days = in.u32();
        hour = in.u8();
        minute = in.u8();
        second = in.u8();
    }
    if (length == 12) micro = in.u32();
    // Up to 34 days, which with the hour check gives at most 34 × 24 + 23 = 839 hours.
    if (negative > 1 || days > 34 || hour > 23 || minute > 59 || second > 59 || micro > 999999) return std::nullopt;
    // Days fold into hours: 1 day and 2 hours becomes "26:...".
    const unsigned hours = days * 24 + hour;
    std::string text = negative ? "-" : "";
    // Hours get at least two digits but may take three, as in "-101:00:00".
    text += hours < 10 ? "0" + std::to_string(hours) : std::to_string(hours);
    return text + ":" + twoDigits(minute) + ":" + twoDigits(second) + fraction(micro, column.decimals);
}

std::optional<std::string> valueText(ByteReader& in, const ColumnDefinition& column) {
    switch (column.type) {
        case FieldType::Tiny:
            return integerText(in.u8(), 1, column);
        case FieldType::Short:
        case FieldType::Year:
            // Year is sent in two bytes, like Short.
            return integerText(in.u16(), 2, column);
        case FieldType::Long:
        case FieldType::Int24:
            // Int24 arrives in four bytes, so it is read and sign-extended as a 32-bit value.
            return integerText(in.u32(), 4, column);
        case FieldType::LongLong:
            return integerText(in.u64(), 8, column);
        case FieldType::Date:
        case FieldType::NewDate:
            return dateTimeText(in, column, false);
        case FieldType::DateTime:
        case FieldType::Timestamp:
            return dateTimeText(in, column, true);
        case FieldType::Time:
            return timeText(in, column);
        case FieldType::Decimal:
        case FieldType::NewDecimal:
        case FieldType::VarChar:
        case FieldType::VarString:
        case FieldType::String:
        case FieldType::Enum:
        case FieldType::Set:
        case FieldType::TinyBlob:
        case FieldType::MediumBlob:
        case FieldType::LongBlob:
        case FieldType::Blob:
        case FieldType::Bit:
        case FieldType::Json:
        case FieldType::Geometry:
            // These arrive as the same length-encoded bytes the text protocol sends, so they are
            // copied as they are.
            return std::string(in.lenencString());
        case FieldType::Float:
        case FieldType::Double:
        case FieldType::Null:
            // No exact text form; falling through makes the row undecodable.
            break;
    }
    return std::nullopt;
}

}  // namespace

bool hasExactTextForm(const ColumnDefinition& column) noexcept {
    // Only Float and Double are excluded; every other type passes, Null included.
    return column.type != FieldType::Float && column.type != FieldType::Double;
}

std::optional<Row> decodeBinaryRow(std::string_view payload, const std::vector<ColumnDefinition>& columns) {
    ByteReader in(payload);
    // A binary row's header byte is 0x00; anything else is not a row.
    if (in.u8() != 0x00) return std::nullopt;
    // Bitmap size: 7 columns plus 2 reserved bits need 9 bits, and (7 + 2 + 7) / 8 = 2 bytes.
    const std::string_view nulls = in.fixedString((columns.size() + kNullBitmapOffset + 7) / 8);
    // Checked before nulls is indexed, since a short payload yields an empty view.
    if (!in.ok()) return std::nullopt;
    Row row;
    row.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column 6 sits at bit 8, which is byte 1, bit 0.
        const std::size_t bit = i + kNullBitmapOffset;
        if (static_cast<std::uint8_t>(nulls[bit / 8]) & (1u << (bit % 8))) {
            row.emplace_back(std::nullopt);
            continue;
        }
        auto value = valueText(in, columns[i]);
        // ok() catches a value that ran past the payload even when its decoder produced text.
        if (!value || !in.ok()) return std::nullopt;
        row.emplace_back(std::move(*value));
    }
    // Trailing bytes mean the row and its columns disagree.
    if (!in.atEnd()) return std::nullopt;
    return row;
}

}  // namespace mysql::net
