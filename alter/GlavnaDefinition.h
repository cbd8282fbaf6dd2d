#pragma once
// The fixed definition of the column alteration window and its statements.
#include <string>
#include <vector>

#include "alter/ColumnDefinition.h"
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

// What each statement makes of its column: a varchar of this length in this
// character set, or in the table's default one where the statement names none.
struct ColumnChange {
    const char* table;
    const char* column;
    const char* characterSet;  // "" for the table's default
};
inline constexpr int kAlteredLength = 30;
extern const ColumnChange kColumnChanges[4];

extern const SqlLines kAlterOdobrenieSql;   // korisnik.odobrenie: varchar(30) cp1251 NOT NULL
extern const SqlLines kAlterKorisnikSql;    // korisnik.brgar: varchar(30) cp1251 NOT NULL
extern const SqlLines kAlterProfakturiSql;  // profakturi.rbroj: varchar(30) NULL
extern const SqlLines kMRNSBrojSql;         // sbroj.Sbr: varchar(30) NULL DEFAULT '0'

// What the four statements make of their columns, in their order, and the
// length they give them.
extern const PlannedColumn kAlteredColumns[4];
extern const unsigned kNewLength;

// The definitions of every column of the three tables, with each table's default
// character set (tbl, col, type, charset, nullable, dflt, table_charset).
extern const SqlLines kColumnDefinitionsSql;

}  // namespace alter
