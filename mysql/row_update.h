#pragma once
// The UPDATE statement that writes one edited row back to its table: SET lists only
// the changed columns, WHERE compares the identity columns with the fetched values.
#include <cstddef>
#include <string>
#include <vector>

#include "mysql/net/session.h"
#include "mysql/row_identity.h"

namespace mysql {

// Columns (indexes, result order) whose edited value differs by type from the fetched one.
std::vector<std::size_t> changedColumns(const std::vector<ColumnDefinition>& columns, const Row& fetched,
                                        const Row& edited);

// The table of the changed columns. Throws EDatabaseError when one of them comes
// from no table (an expression) or from another table than the first.
TargetTable targetOf(const std::vector<ColumnDefinition>& columns, const std::vector<std::size_t>& changed);

struct RowUpdate {
    const std::vector<ColumnDefinition>& columns;
    const Row& fetched;
    const Row& edited;
    std::vector<std::size_t> changed;
    std::vector<std::size_t> identity;
    TargetTable target;
};

// UPDATE `schema`.`table` SET `a`=..., `b`=... WHERE `k`=... AND `n` IS NULL
std::string buildUpdateStatement(const RowUpdate& update, bool noBackslashEscapes);

// The WHERE condition of that statement: `k`=... AND `n` IS NULL
std::string identityCondition(const RowUpdate& update, bool noBackslashEscapes);

}  // namespace mysql
