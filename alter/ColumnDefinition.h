#pragma once
// The definitions of the four columns alter changes, as the administrator reads
// them before and after: "varchar(12) CHARACTER SET latin1 NULL DEFAULT NULL".
// Read back from information_schema and planned from the statements, they come out
// in the same words, so a planned definition equals the one the server reports after.
#include <optional>
#include <string>
#include <vector>

namespace alter {

// A column as information_schema.columns describes it.
struct ColumnFacts {
    std::string type;                    // column_type: "varchar(12)", "int(11)"
    std::optional<std::string> charset;  // character_set_name; unset for numbers
    bool nullable = true;
    std::optional<std::string> defaultValue;  // column_default as the server gives it
};

// What one statement makes of its column. An unset character set is the table's
// default, as for a column definition that names none.
struct PlannedColumn {
    const char* table;
    const char* column;
    const char* type;
    std::optional<std::string> charset;
    bool nullable;
    std::optional<std::string> defaultValue;  // as SQL writes it: "'0'"
};

std::string describe(const ColumnFacts& column);

// The facts the statement gives its column in a table of the given default charset.
ColumnFacts planned(const PlannedColumn& column, const std::string& tableCharset);

}  // namespace alter
