#pragma once
// A copy of a table kept beside it on the server before a program first changes
// the table. The copy has the table's own definition (CREATE TABLE ... LIKE: no
// trigger, no foreign key, nothing the live table keeps for the application) and
// rows (INSERT ... SELECT). Its comment starts with the program's mark, which says
// the copy is ours and whether every row is in; the table's own comment follows. A
// table under the copy's name without the mark is someone else's and is never
// touched. An undo reads the copy; no table is ever renamed in place of another.
#include <string>
#include <vector>

#include "mysql/connection.h"

namespace live {

// How a program marks its copies: the start of the copy's comment while its rows
// are copied, and once every row is in.
struct CopyMarks {
    std::string copying;
    std::string complete;
};

struct KeptTable {
    std::string database;
    std::string table;  // "tarifi"
    std::string copy;   // "tarifi_before_2020"
};

enum class CopyState {
    Absent,    // no table under the copy's name
    Copying,   // ours, but its rows were still being copied when a run stopped
    Complete,  // ours, holding the table as it was before the change
    // No mark and no row, and the table's definition: what a run leaves that stopped
    // right after creating the copy. Filling it loses nothing.
    Empty,
    Foreign,   // a table (or view) under the copy's name that is not ours
};

struct FoundCopy {
    CopyState state = CopyState::Absent;
    std::string comment;       // the copy's comment as the server holds it
    bool tableExists = false;  // the table to be copied is there
};

// Reads whether the copy is there and whose it is, and whether the table is.
FoundCopy findCopy(mysql::TMyConnection& connection, const KeptTable& kept, const CopyMarks& marks);

// The table's own comment, without any of the marks at its start.
std::string ownComment(const std::string& comment, const CopyMarks& marks);

// Makes the copy: a copy of ours found before (Copying or Complete) is dropped first,
// an Empty one is filled; the table's definition and rows are copied, marked
// Copying until every row is in. Must not be called for a Foreign one.
void makeCopy(mysql::TMyConnection& connection, const KeptTable& kept, const CopyMarks& marks, CopyState found);

// The columns of a table the server generates (generated = true), or every other
// one; the copies take only the others, and the generated ones follow by themselves.
std::string generatedColumnsSql(mysql::TMyConnection& connection, const std::string& database,
                                const std::string& table, bool generated);

// The qualified names the statements use: `database`.`table`.
std::string qualifiedName(const std::string& database, const std::string& table);

}  // namespace live
