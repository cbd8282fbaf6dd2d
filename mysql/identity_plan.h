#pragma once
// How the write-back finds a row of a table again, told in advance: the rule that
// chose the columns (chooseIdentity), the columns it compares, and those it leaves
// out and why. A report words it; nothing here is sent to the server.
#include <string>
#include <utility>
#include <vector>

#include "mysql/row_identity.h"

namespace mysql {

enum class IdentityBasis {
    PrimaryKey,     // the primary key's columns
    Indexed,        // no primary key: every column of some key or index
    AutoIncrement,  // no usable index: the auto-increment column
    EveryColumn,    // no key at all: every column but BLOB and TEXT
    Nothing,        // no column can identify a row: a write-back stops
};

enum class LeftOutBecause {
    Inexact,     // FLOAT, DOUBLE, DECIMAL: compared by their text, they may not match
    BlobOrText,  // the rule without a key takes no BLOB or TEXT column
};

struct LeftOutColumn {
    std::string name;
    LeftOutBecause why;
    bool operator==(const LeftOutColumn&) const = default;
};

struct IdentityPlan {
    IdentityBasis basis = IdentityBasis::Nothing;
    std::vector<std::string> used;        // the columns compared, in the table's order
    std::vector<LeftOutColumn> leftOut;   // of the rule's columns, those never compared
    std::vector<std::string> bits;        // of `used`: BIT, compared as the number it holds
    // Text columns in another character set than rows are read in (TableIndex::readIn):
    // a row whose value of one of them lost characters is told by every other column
    // that compares exactly (comparableColumns) instead.
    std::vector<std::string> lossy;
    std::vector<std::string> columns;     // every column of the table
    std::string autoIncrement;            // its auto-increment column, if any
};

// A table's plan as read from the server (mysql/table_identity.h).
struct TableIdentity {
    IdentityPlan plan;
    std::string readIn;  // the character set rows are read in (@@character_set_results)
    // Each of plan.lossy with the character set it is stored in.
    std::vector<std::pair<std::string, std::string>> lossyCharsets;
};

// The plan for rows read with `columns` (the result of SELECT * on the table).
IdentityPlan planIdentity(const std::vector<ColumnDefinition>& columns, const TargetTable& target,
                          const TableIndex& index);

}  // namespace mysql
