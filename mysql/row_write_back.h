#pragma once
// Writing one edited row back to its table with a single UPDATE.
#include <cstdint>
#include <vector>

#include "mysql/connection.h"

namespace mysql {

// The number of rows an UPDATE matched, from its OK info ("Rows matched: 1 ..."),
// else its affected count (which counts matched rows under found-rows).
std::uint64_t matchedRows(const QueryResult& result);

// Sends nothing when no column changed. The statement must match exactly one row;
// otherwise EDatabaseError "Update failed. Found %d records." is thrown after it has
// run, and what it changed stays changed.
void writeRowBack(TMyConnection& connection, const std::vector<ColumnDefinition>& columns, const Row& fetched,
                  const Row& edited);

}  // namespace mysql
