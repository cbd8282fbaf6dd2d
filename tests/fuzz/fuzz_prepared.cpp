// The answers of prepared statements: the prepare's OK and the column count with
// MariaDB's metadata flag, binary rows given back as text, and the execution's
// whole exchange with the input as the server's side.
#include <array>
#include <memory>
#include <string>

#include "mysql/net/errors.h"
#include "mysql/net/exchange/prepared.h"
#include "mysql/net/exchange/replay.h"
#include "mysql/net/wire/binary_row.h"
#include "mysql/net/wire/prepared.h"
#include "mysql/net/wire/resultset.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {
namespace {

using mysql::FieldType;

constexpr std::array<FieldType, 28> kTypes{
    FieldType::Decimal,   FieldType::Tiny,     FieldType::Short,      FieldType::Long,       FieldType::Float,
    FieldType::Double,    FieldType::Null,     FieldType::Timestamp,  FieldType::LongLong,   FieldType::Int24,
    FieldType::Date,      FieldType::Time,     FieldType::DateTime,   FieldType::Year,       FieldType::NewDate,
    FieldType::VarChar,   FieldType::Bit,      FieldType::Json,       FieldType::NewDecimal, FieldType::Enum,
    FieldType::Set,       FieldType::TinyBlob, FieldType::MediumBlob, FieldType::LongBlob,   FieldType::Blob,
    FieldType::VarString, FieldType::String,   FieldType::Geometry,
};

// One byte a column: its type (low 5 bits), unsigned (bit 5), zero-filled (bit 6),
// and three decimals (bit 7).
mysql::ColumnDefinition columnFrom(std::uint8_t setting) {
    mysql::ColumnDefinition column;
    column.type = kTypes[(setting & 31u) % kTypes.size()];
    if (setting & 32u) column.flags |= mysql::column_flag::kUnsigned;
    if (setting & 64u) column.flags |= 0x0040;
    column.decimals = (setting & 128u) ? 3 : 0;
    column.columnLength = (setting & 64u) ? 255 : 8;
    return column;
}

}  // namespace

// The first byte is the number of columns (up to 15), then one byte each for them,
// then the row.
void binaryRow(std::string_view data) {
    const Split input = splitFirstByte(data);
    const std::size_t count = input.setting & 15u;
    if (input.rest.size() < count) return;
    std::vector<mysql::ColumnDefinition> columns;
    for (std::size_t i = 0; i < count; ++i) columns.push_back(columnFrom(static_cast<std::uint8_t>(input.rest[i])));
    const std::string_view payload = input.rest.substr(count);
    const auto row = mysql::net::decodeBinaryRow(payload, columns);
    if (!row) return;
    require(row->size() == columns.size(), "a row with another number of cells than columns");
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!(*row)[i]) continue;  // NULL, whatever the type
        require(mysql::net::hasExactTextForm(columns[i]), "a floating-point value given as text");
        require((*row)[i]->size() <= payload.size() + 255, "a cell longer than its bytes can make");
    }
}

// The prepare's OK, and the column count read with and without the metadata flag.
void preparedAnswers(std::string_view data) {
    if (const auto ok = mysql::net::decodePrepareOk(data)) {
        require(data.size() == 10 || data.size() == 12, "a prepare's OK of another length");
        require(ok->columnCount <= mysql::net::kMaxColumns, "more columns than any result has");
    }
    for (const bool cache : {false, true}) {
        if (const auto count = mysql::net::decodeResultColumnCount(data, cache)) {
            require(count->count > 0 && count->count <= mysql::net::kMaxColumns, "a column count out of range");
            require(cache || count->metadataFollows, "definitions left out without the metadata cache");
        }
    }
}

// An execution of a statement whose two columns the client holds; the first byte
// sets the slice size (bit 7: the server sends no metadata flag).
void executeExchange(std::string_view data) {
    const Split input = splitFirstByte(data);
    auto statement = std::make_shared<mysql::PreparedStatement>();
    statement->id = 1;
    statement->paramCount = 1;
    statement->columns = {columnFrom(25), columnFrom(3)};  // varchar, int
    try {
        mysql::net::ExecuteExchange exchange(statement, {std::string("0101210000")}, (input.setting & 128u) == 0);
        (void)mysql::net::replayExchange(exchange, std::string(input.rest), (input.setting & 127u) + 1);
        const auto& result = exchange.result();
        for (const auto& row : result.rows) {
            require(row.size() == result.columns.size(), "a fetched row with another number of cells than columns");
        }
    } catch (const mysql::EMyError&) {
    }
}

}  // namespace fuzz
