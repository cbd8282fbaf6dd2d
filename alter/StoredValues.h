#pragma once
// What a column's statement would do to the values stored in it, counted by the
// server before any statement runs: NULL where the new definition refuses it, text
// longer than the new length (binary bytes read as the new character set reads
// them), characters the new character set lacks. A strict server refuses such a
// statement, a lenient one changes the values without a word ('' for NULL, a value
// cut short, "?"): the run and the dry run stop before the first statement alike.
#include <cstdint>
#include <string>
#include <vector>

#include "alter/ColumnDefinition.h"

namespace alter {

struct StoredValueCounts {
    std::uint64_t nulls = 0;              // NULL where the new definition is NOT NULL
    std::uint64_t tooLong = 0;
    std::uint64_t lost = 0;               // would not convert to the new character set
    std::uint64_t lostWithHighBytes = 0;  // of those, holding bytes C0-FF (letters in Windows-1251)
    std::uint64_t lostInLatinWords = 0;   // of those, with such a byte beside an ASCII letter (é in "Café")
    std::uint64_t any = 0;                // values with any of these
};

// One row with the counts (nulls, too_long, lost, high, latin, any) for the column of
// the table in gbaza, now defined as `now`, after its statement as `after`.
std::string storedValuesSql(const PlannedColumn& column, const ColumnFacts& now, const ColumnFacts& after,
                            unsigned newLength);

// One sentence per kind of value the statement would refuse or change, naming table,
// column and count, and where one can be written the statement that mends them.
std::vector<std::string> storedValueProblems(const PlannedColumn& column, const ColumnFacts& now,
                                             const ColumnFacts& after, const StoredValueCounts& counts,
                                             unsigned newLength);

}  // namespace alter
