#pragma once
// What the undo reads from the server besides the rows: what tarifi's columns leave
// to the server (defaults, ON UPDATE, generated columns), the columns that find a
// row again, and which rows the foreign keys of other tables refer to.
#include <set>
#include <string>
#include <vector>

#include "live/trigger_tables.h"
#include "mysql/connection.h"
#include "tariffupdate/UndoPlan.h"

namespace tariffupdate {

// A foreign key that refers to tarifi: its table's columns and tarifi's, in order.
struct ForeignKeyRef {
    std::string schema, table, name;
    std::vector<std::string> columns, parentColumns;
};

// What tarifi's columns leave to the server; the rest of UndoColumns comes with the rows.
UndoColumns readUndoColumns(mysql::TMyConnection& connection, const std::string& database);

// The column types and the columns that find a row of `now` again.
void describeRows(UndoColumns& facts, const UndoTable& now, const std::string& database,
                  const std::vector<std::string>& primaryKey);

std::vector<ForeignKeyRef> readReferences(mysql::TMyConnection& connection, const std::string& database);

// The tables of those keys besides tarifi, read in the undo's lock with the others held.
std::vector<live::TriggerTable> withReferringTables(std::vector<live::TriggerTable> held,
                                                   const std::vector<ForeignKeyRef>& references,
                                                   const std::string& database);

// Rows of `now` that a row of a referring table refers to.
std::set<std::size_t> referencedRows(mysql::TMyConnection& connection, const std::vector<ForeignKeyRef>& references,
                                     const UndoTable& now, const UndoColumns& facts);

}  // namespace tariffupdate
