#pragma once
// The fixed definition of the column alteration window and its statements.
#include <string>
#include <vector>

#include "alter/ColumnDefinition.h"
#include "live/kept_copy.h"
#include "ui/definitions.h"

namespace alter {

using SqlLines = std::vector<std::string>;

extern const ui::FormDef kFGlavna;
extern const char* const kDatabase1;  // MyConnection1: the database that is altered
extern const char* const kDatabase2;  // MyConnection2: opened at start, nothing uses it

// The server-side lock MyConnection1 holds from its login to the end of the
// program, so that one alteration runs at a time, and what a start that finds it
// taken says.
extern const char* const kRunLockName;
extern const SqlLines kLockSql;  // takes that lock
extern const std::string kRunLockTakenMessage;

// On a Galera node: the three tables the statements alter, with their engines; and
// what a start says first that finds the lock that every node sees held (a row in
// gbaza).
extern const SqlLines kAlteredTablesSql;
extern const char* const kClusterLockTakenText;

extern const SqlLines kAlterOdobrenieSql;   // korisnik.odobrenie: varchar(30) cp1251 NOT NULL
extern const SqlLines kAlterKorisnikSql;    // korisnik.brgar: varchar(30) cp1251 NOT NULL
extern const SqlLines kAlterProfakturiSql;  // profakturi.rbroj: varchar(30) NULL
extern const SqlLines kMRNSBrojSql;         // sbroj.Sbr: varchar(30) NULL DEFAULT '0'

// What the four statements make of their columns, in their order, and the
// length they give them.
extern const PlannedColumn kAlteredColumns[4];
extern const unsigned kNewLength;

// The definitions of every column of the three tables, with each table's default
// character set (tbl, col, type, charset, nullable, dflt, table_charset). Read
// before the statements, for the checks of the stored values and the summary, and
// after them.
extern const SqlLines kColumnDefinitionsSql;

// The copies kept before the first ALTER of a table: the tables that may be
// copied, the copy's name (the table's and this suffix), how its comment marks it
// as ours, and what a start says when a table under a copy's name is not ours.
extern const char* const kCopiedTables[3];
// The definitions of every column of one copy (col, type, charset, nullable, dflt).
SqlLines copyDefinitionsSql(const std::string& copy);
extern const char* const kCopySuffix;
extern const live::CopyMarks kCopyMarks;
std::string foreignCopyMessage(const std::string& table);

}  // namespace alter
