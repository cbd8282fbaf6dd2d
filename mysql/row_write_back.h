#pragma once
// Writing one edited row back to its table with a single UPDATE.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mysql/connection.h"

namespace mysql {

// The number of rows an UPDATE matched, from its OK info ("Rows matched: 1 ..."),
// else its affected count (which counts matched rows under found-rows).
std::uint64_t matchedRows(const QueryResult& result);

// The write-back of one edited row, built but not sent.
struct RowWriteBack {
    std::string sql;                      // empty when no column changed: nothing is to be sent
    std::vector<std::string> setColumns;  // the columns its SET names, in the result's order
    std::string identity;                 // its WHERE condition: the rows it would match
};

// Builds the UPDATE that writes the edited row back. May ask the server for the
// table's indexes (once per table while the connection stays open).
RowWriteBack buildWriteBack(TMyConnection& connection, const std::vector<ColumnDefinition>& columns,
                            const Row& fetched, const Row& edited);

// A write-back must match exactly one row; otherwise EStatementRanError "Update
// failed. Found %d records." (the statement has run, and what it changed stays changed).
void checkWrittenBack(const QueryResult& answer);

// Builds, sends and checks the write-back; sends nothing when no column changed.
void writeRowBack(TMyConnection& connection, const std::vector<ColumnDefinition>& columns, const Row& fetched,
                  const Row& edited);

}  // namespace mysql
