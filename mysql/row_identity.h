#pragma once
// Which columns of a fetched row say which table row it is, when the row is written
// back. Result-column flags cannot tell membership of multi-column or non-unique
// indexes, so the table's index list (read from the server) decides.
#include <cstddef>
#include <string>
#include <vector>

#include "mysql/net/session.h"

namespace mysql {

// What finds a row of one table again: its key columns, and the text columns whose
// values may not arrive as stored. Names in lower case (column names are
// case-insensitive).
struct TableIndex {
    std::vector<std::string> primaryKey;  // columns of the PRIMARY key
    std::vector<std::string> indexed;     // columns of any key or index, primary included
    // Text columns stored in another character set than the one rows are read in
    // (`readIn`, the connection's @@character_set_results): a character that set
    // cannot carry arrives as "?", and the value read no longer equals the stored one.
    std::vector<std::string> otherCharset{};
    std::string readIn{};  // empty where rows arrive as stored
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

// Every column of `target` that identity may compare: all but BLOB, TEXT, floating and decimal.
std::vector<std::size_t> comparableColumns(const std::vector<ColumnDefinition>& columns, const TargetTable& target);

bool belongsTo(const ColumnDefinition& column, const TargetTable& target);

// Whether a text value read of `column` may differ from what the table stores: the
// column is in another character set than rows are read in, and the value holds the
// "?" a character that set cannot carry becomes.
bool mayHaveLostCharacters(const ColumnDefinition& column, const Cell& value, const TableIndex& index);

}  // namespace mysql
