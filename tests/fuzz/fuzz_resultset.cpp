// The packets of a text result set: column count, column definitions and rows.
#include "mysql/net/wire/resultset.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {

void columnDefinition(std::string_view data) {
    (void)mysql::net::decodeColumnCount(data);
    const auto decoded = mysql::net::decodeColumnDefinition(data);
    if (!decoded) return;
    require(decoded->schema.size() + decoded->table.size() + decoded->orgTable.size() + decoded->name.size() +
                    decoded->orgName.size() < data.size(),
            "a column definition's names are longer than the packet");
}

// The first byte is the number of columns the row must have (0 to 255).
void textRow(std::string_view data) {
    const Split input = splitFirstByte(data);
    const auto row = mysql::net::decodeTextRow(input.rest, input.setting);
    if (!row) return;
    require(row->size() == input.setting, "a row with another number of cells than columns");
    std::size_t bytes = 0;
    for (const auto& cell : *row) bytes += cell ? cell->size() + 1 : 1;  // each cell takes a byte at least
    require(bytes <= input.rest.size(), "a row's cells are longer than the packet");
}

}  // namespace fuzz
