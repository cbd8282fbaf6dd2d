#pragma once
// What an undo of the 2020 update does to each row of tarifi, worked out from the
// copy kept before the update (what each row was), the table now, and the list
// (what the update wrote). Only the update's own changes are taken back: a row
// the update changed that still holds what the update wrote gets its earlier
// values again, a row the update inserted that is still as inserted goes. Where the
// application has written a row the update also changed or inserted, or where rows
// cannot be told apart, the row stays as the application left it and is named.
// Rows the application inserted, changed or deleted otherwise stay as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tariffupdate/ListEntries.h"

namespace tariffupdate {

using UndoValue = std::optional<std::string>;  // nullopt: NULL
using UndoRow = std::vector<UndoValue>;

struct UndoTable {
    std::vector<std::string> columns;
    std::vector<UndoRow> rows;
};

struct RowRestore {
    std::size_t row;      // in the table now
    std::size_t copyRow;  // in the copy: the values it gets back
};

struct UndoPlan {
    std::vector<RowRestore> restores;
    std::vector<std::size_t> removals;  // rows of the table now that the update inserted
    std::vector<std::string> keptCodes;  // one per row kept as the application left it
};

// The columns the update wrote into rows that were there before it.
extern const std::vector<std::string> kColumnsTheUpdateSets;

// copy: the copy's rows (the table's columns before the update); now: the table's
// rows, with the copy's columns and the 2020 columns. primaryKey: the table's
// primary key columns (empty when it has none). Throws rtl::Exception when the
// columns are not those.
UndoPlan planUndo(const UndoTable& copy, const UndoTable& now, const std::vector<std::string>& primaryKey,
                  const std::vector<ListEntry>& list, const std::string& newCodeDescription);

// Whether two numbers as the server writes them ("12.50", "12.5") are equal.
bool sameNumber(const std::string& a, const std::string& b);

}  // namespace tariffupdate
