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

// Character set names go into the statement as they are: only plain names do.
bool plainName(const std::optional<std::string>& name) { return name && mysql::isCharsetName(*name); }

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

std::string lossCheckSql(const PlannedColumn& column, const ColumnFacts& now, const ColumnFacts& after,
                         unsigned newLength) {
    const std::string name = mysql::quoteIdentifier(column.column);
    std::vector<std::string> lost;
    if (!after.nullable) lost.push_back(name + " IS NULL");
    lost.push_back("CHAR_LENGTH(" + name + ") > " + std::to_string(newLength));
    if (plainName(now.charset) && plainName(after.charset) && *now.charset != *after.charset &&
        *now.charset != "binary") {
        // Converted there and back, a character the new set lacks comes back as '?'.
        lost.push_back("BINARY CONVERT(CONVERT(" + name + " USING " + *after.charset + ") USING " + *now.charset +
                       ") <> BINARY " + name);
    }
    std::string sql = "SELECT COUNT(*) AS n FROM `gbaza`." + mysql::quoteIdentifier(column.table) + " WHERE ";
    for (std::size_t i = 0; i < lost.size(); ++i) sql.append(i == 0 ? "" : " OR ").append(lost[i]);
    return sql;
}

}  // namespace alter
