#pragma once
// What an undo of the 2020 update does to each row of tarifi, worked out from the
// copy kept before the update (what each row was), the table now, and the list
// (what the update wrote). Only the update's own changes are taken back: a row
// the update changed that still holds what the update wrote gets its earlier
// values again, a row the update inserted that is still as inserted goes. Where the
// application has written a row the update also changed or inserted, or where rows
// cannot be told apart, the row stays as the application left it and is named.
// Rows the application inserted, changed or deleted otherwise stay as they are, and
// so does a row the update inserted that another table's foreign key refers to.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "mysql/field_value.h"
#include "tariffupdate/ListEntries.h"

namespace tariffupdate {

using UndoValue = std::optional<std::string>;  // nullopt: NULL
using UndoRow = std::vector<UndoValue>;

struct UndoTable {
    std::vector<std::string> columns;
    std::vector<UndoRow> rows;
    std::vector<mysql::ColumnDefinition> definitions{};  // as the server sent them; empty in unit tests
};

// What the server tells of the table's columns and rows besides their values; names
// as in the table now. Empty: plain columns, rows found by the pairing alone.
struct UndoColumns {
    std::set<std::string> givenBack{};  // the server moves them on every write of a row (ON UPDATE)
    std::set<std::string> computed{};   // generated, or filled by the server (AUTO_INCREMENT): never compared
    std::map<std::string, UndoValue> defaults{};  // what an insert that does not name the column leaves
    std::vector<mysql::ValueKind> kinds{};        // of each column of the table now; empty: text
    std::vector<std::size_t> identity{};          // columns of the table now that find a row again
    std::set<std::size_t> referenced{};           // rows of the table now another table refers to
};

struct RowRestore {
    std::size_t row;      // in the table now
    std::size_t copyRow;  // in the copy: the values it gets back
    bool written = true;  // the update wrote the row; else only the server moved its given-back columns
};

struct UndoPlan {
    std::vector<RowRestore> restores;
    std::vector<std::size_t> removals;   // rows of the table now that the update inserted
    std::vector<std::string> keptCodes;  // one per row kept as the application left it
    std::vector<std::string> referencedCodes;  // rows the update inserted that another table refers to
};

// The columns the update wrote into rows that were there before it.
extern const std::vector<std::string> kColumnsTheUpdateSets;

// copy: the copy's rows (the table's columns before the update); now: the table's
// rows, with the copy's columns and the 2020 columns. primaryKey: the table's
// primary key columns (empty when it has none). Throws rtl::Exception when the
// columns are not those. A row to write that its identity columns do not tell from
// another, different row is kept and named.
UndoPlan planUndo(const UndoTable& copy, const UndoTable& now, const std::vector<std::string>& primaryKey,
                  const std::vector<ListEntry>& list, const std::string& newCodeDescription,
                  const UndoColumns& facts = {});

// Whether two numbers as the server writes them ("12.50", "12.5") are equal.
bool sameNumber(const std::string& a, const std::string& b);

}  // namespace tariffupdate
