/*
 * Builds the WHERE condition that finds a written-back row. exactColumns picks the column indexes
 * to compare, and rowCondition joins one comparison per index with AND.
 */
#include "mysql/row_match.h"

#include <algorithm>

#include "mysql/field_value.h"
#include "mysql/literal.h"
#include "rtl/ascii_case.h"

namespace mysql {

std::vector<std::size_t> exactColumns(const std::vector<ColumnDefinition>& columns, const TargetTable& target,
                                      const std::vector<std::string>& primaryKey) {
    std::vector<std::size_t> key;
    std::vector<std::size_t> exact;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (!belongsTo(columns[i], target)) continue;
        const std::string name = rtl::lowerAscii(columns[i].orgName);
        const bool inKey = std::any_of(primaryKey.begin(), primaryKey.end(),
                                       [&](const std::string& k) { return rtl::lowerAscii(k) == name; });
        if (inKey) key.push_back(i);
        if (valueKindOf(columns[i].type) != ValueKind::Float) exact.push_back(i);
    }
    // The key is used only when every primary key column is in the result. With key {a, b} and
    // only a fetched, or with an empty key, every non-float column of the table is compared
    // instead, decimals included.
    return !key.empty() && key.size() == primaryKey.size() ? key : exact;
}

std::string rowCondition(const std::vector<ColumnDefinition>& columns, const Row& row,
                         const std::vector<std::size_t>& identity, bool noBackslashEscapes) {
    std::string condition;
    const char* separator = "";
    for (std::size_t i : identity) {
        const ColumnDefinition& column = columns[i];
        condition += separator + quoteIdentifier(column.orgName) +
                     (row[i] ? "=" + sqlValue(column, row[i], noBackslashEscapes) : std::string(" IS NULL"));
        separator = " AND ";
    }
    return condition;
}

}  // namespace mysql
