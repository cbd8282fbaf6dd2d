#pragma once
// Finding a read row of one table again by every column that compares exactly as it
// was read, for a program that writes many rows it read in one pass (the undo). The
// write-back of one edited row chooses its columns in row_identity; both write
// their condition here.
#include <cstddef>
#include <string>
#include <vector>

#include "mysql/net/session.h"
#include "mysql/row_identity.h"

namespace mysql {

// Columns of `target` whose value as read finds the stored one exactly: the primary
// key where it has one (`primaryKey`, names in any case), else every column but
// FLOAT and DOUBLE (their text is rounded), BIT compared as the number it is.
// Read with the connection's names binary, so that text arrives as stored.
std::vector<std::size_t> exactColumns(const std::vector<ColumnDefinition>& columns, const TargetTable& target,
                                      const std::vector<std::string>& primaryKey);

// `k`=... AND `n` IS NULL: the row's values in the given columns, each written as
// its type compares (numbers and bits unquoted, dates in their full form).
std::string rowCondition(const std::vector<ColumnDefinition>& columns, const Row& row,
                         const std::vector<std::size_t>& identity, bool noBackslashEscapes);

}  // namespace mysql
