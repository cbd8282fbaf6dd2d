#include "alter/ColumnDefinition.h"

#include "mysql/literal.h"

namespace alter {
namespace {

bool isText(const std::string& type) {
    for (const char* prefix : {"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "enum", "set"}) {
        if (type.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// MariaDB writes a text default quoted and a nullable column's missing default as
// NULL; MySQL gives the bare text and SQL NULL. Both read the same here.
std::string defaultClause(const ColumnFacts& column) {
    const bool noDefault = !column.defaultValue || *column.defaultValue == "NULL";
    if (noDefault) return column.nullable ? " DEFAULT NULL" : "";
    const std::string& value = *column.defaultValue;
    // A quote inside is doubled, as in a literal without backslash escapes.
    const bool bare = value.empty() || value.front() != '\'';
    if (isText(column.type) && bare) return " DEFAULT " + mysql::quoteString(value, /*noBackslashEscapes=*/true);
    return " DEFAULT " + value;
}

}  // namespace

std::string describe(const ColumnFacts& column) {
    std::string text = column.type;
    if (column.charset) text.append(" CHARACTER SET ").append(*column.charset);
    text.append(column.nullable ? " NULL" : " NOT NULL");
    return text + defaultClause(column);
}

ColumnFacts planned(const PlannedColumn& column, const std::string& tableCharset) {
    return ColumnFacts{column.type, column.charset ? *column.charset : tableCharset, column.nullable,
                       column.defaultValue};
}

}  // namespace alter
