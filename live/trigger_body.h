#pragma once
// The tables a trigger's body names, read from its text. The reading is careful
// rather than complete: it finds the names after INSERT [INTO], REPLACE [INTO],
// UPDATE, DELETE [FROM], FROM and JOIN (and the comma lists after FROM and UPDATE),
// qualified or not, back-quoted or not, and skips strings and comments. It may
// name words that are no table (EXTRACT(YEAR FROM d), aliases of a multi-table
// DELETE): the caller keeps only names the server has as tables. Stored
// procedures a body CALLs are not read.
#include <string>
#include <string_view>
#include <vector>

namespace live {

struct NamedTable {
    std::string schema;  // empty: unqualified, the trigger's own database
    std::string table;
    bool written = false;  // the body inserts, replaces, updates or deletes rows of it
    bool operator==(const NamedTable&) const = default;
};

// Each name once, in the order of its first mention; a table both read and written
// is written.
std::vector<NamedTable> tablesNamedIn(std::string_view body);

}  // namespace live
