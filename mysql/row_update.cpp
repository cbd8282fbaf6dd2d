/*
 * Builds the UPDATE that writes one edited row back to its table. changedColumns compares each
 * fetched cell with its edited one by type, and targetOf requires every changed column to come
 * from one base table. buildUpdateStatement then writes SET from the changed columns and WHERE
 * from rowCondition over the identity columns, which the caller must fill in before building.
 */
#include "mysql/row_update.h"

#include "mysql/field_value.h"
#include "mysql/literal.h"
#include "mysql/row_match.h"
#include "mysql/net/errors.h"

namespace mysql {

std::vector<std::size_t> changedColumns(const std::vector<ColumnDefinition>& columns, const Row& fetched,
                                        const Row& edited) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // at() throws std::out_of_range when either row is shorter than the column list.
        if (!sameValue(columns[i], fetched.at(i), edited.at(i))) changed.push_back(i);
    }
    return changed;
}

TargetTable targetOf(const std::vector<ColumnDefinition>& columns, const std::vector<std::size_t>& changed) {
    TargetTable target;
    for (std::size_t i : changed) {
        const ColumnDefinition& column = columns[i];
        if (column.orgTable.empty()) {
            throw EDatabaseError("Field '" + column.name + "' cannot be modified");
        }
        // The first changed column fixes the target. Each later one must belong to it, so an edit
        // across both tables of a join throws.
        if (target.table.empty()) {
            target = {column.schema, column.orgTable};
        } else if (!belongsTo(column, target)) {
            throw EDatabaseError("Field '" + column.name + "' belongs to another table than '" + target.table + "'");
        }
    }
    return target;
}

std::string buildUpdateStatement(const RowUpdate& update, bool noBackslashEscapes) {
    std::string sql = "UPDATE ";
    if (!update.target.schema.empty()) sql += quoteIdentifier(update.target.schema) + ".";
    sql += quoteIdentifier(update.target.table) + " SET ";
    const char* separator = "";
    for (std::size_t i : update.changed) {
        const ColumnDefinition& column = update.columns[i];
        // SET names orgName, the column's name in its table, so an alias from the select list
        // never reaches the statement.
        sql += separator + quoteIdentifier(column.orgName) + "=" +
               sqlValue(column, update.edited[i], noBackslashEscapes);
        separator = ", ";
    }
    return sql + " WHERE " + identityCondition(update, noBackslashEscapes);
}

std::string identityCondition(const RowUpdate& update, bool noBackslashEscapes) {
    return rowCondition(update.columns, update.fetched, update.identity, noBackslashEscapes);
}

}  // namespace mysql
