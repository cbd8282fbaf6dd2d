#pragma once
// Which columns of a fetched row say which table row it is, when the row is written
// back. Result-column flags cannot tell membership of multi-column or non-unique
// indexes, so the table's index list (read from the server) decides.
#include <cstddef>
#include <string>
#include <vector>

#include "mysql/net/session.h"

namespace mysql {

// The key columns of one table, names in lower case (column names are case-insensitive).
struct TableIndex {
    std::vector<std::string> primaryKey;  // columns of the PRIMARY key
    std::vector<std::string> indexed;     // columns of any key or index, primary included
};

// The table a changed row is written to: schema and original table name of a column.
struct TargetTable {
    std::string schema;  // may be empty: the connection's current database
    std::string table;
};

// Result columns (indexes) that identify the row in `target`: the primary key, else
// every indexed column, else the auto-increment column, else every column but BLOB
// and TEXT; never floating or decimal columns. Empty when nothing qualifies.
std::vector<std::size_t> chooseIdentity(const std::vector<ColumnDefinition>& columns,
                                        const TargetTable& target, const TableIndex& index);

bool belongsTo(const ColumnDefinition& column, const TargetTable& target);

}  // namespace mysql
