/*
 * Decodes the packets of a text result set: the column count, the column definitions and the rows.
 * The count decoded first is what the caller passes to decodeTextRow for every row. Each decoder
 * gives nothing on a malformed packet rather than throwing.
 */
#include "mysql/net/wire/resultset.h"

#include <algorithm>

#include "mysql/net/wire/bytes.h"
#include "mysql/net/wire/constants.h"

namespace mysql::net {

std::optional<std::uint64_t> decodeColumnCount(std::string_view payload) {
    ByteReader in(payload);
    const std::uint64_t count = in.lenencInt();
    // A count must fill the whole packet and lie between 1 and kMaxColumns.
    if (!in.ok() || !in.atEnd() || count == 0 || count > kMaxColumns) return std::nullopt;
    return count;
}

std::optional<ColumnDefinition> decodeColumnDefinition(std::string_view payload) {
    ByteReader in(payload);
    ColumnDefinition column;
    in.lenencString();  // catalog, always "def"
    column.schema = in.lenencString();
    column.table = in.lenencString();
    column.orgTable = in.lenencString();
    column.name = in.lenencString();
    column.orgName = in.lenencString();
    // The fixed-size block's own length (0x0C) comes first.
    const std::uint64_t fixedLength = in.lenencInt();
    // The fields below take 2 + 4 + 1 + 2 + 1 = 10 bytes; with the usual 0x0C the remaining 2
    // bytes are skipped.
    if (fixedLength < 10) return std::nullopt;
    column.characterSet = in.u16();
    column.columnLength = in.u32();
    column.type = static_cast<FieldType>(in.u8());
    column.flags = in.u16();
    column.decimals = in.u8();
    in.skip(static_cast<std::size_t>(fixedLength - 10));
    if (!in.ok()) return std::nullopt;
    return column;
}

std::optional<Row> decodeTextRow(std::string_view payload, std::size_t columnCount) {
    ByteReader in(payload);
    Row row;
    // Bounding by the payload size keeps a huge columnCount from reserving memory the packet
    // cannot fill.
    row.reserve(std::min(columnCount, payload.size()));  // each cell takes a byte at least
    for (std::size_t i = 0; i < columnCount && in.ok(); ++i) {
        // The atEnd test keeps a missing cell from being taken as NULL; it goes to lenencString
        // and fails the reader instead.
        if (in.peek() == kNullCell && !in.atEnd()) {
            in.skip(1);
            row.emplace_back(std::nullopt);
        } else {
            row.emplace_back(std::string(in.lenencString()));
        }
    }
    // Fewer cells than columnCount, or bytes left over, refuse the row.
    if (!in.ok() || !in.atEnd()) return std::nullopt;
    return row;
}

}  // namespace mysql::net
