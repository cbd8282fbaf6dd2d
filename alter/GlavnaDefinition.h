#pragma once
// The fixed definition of the column alteration window and its statements.
#include <string>
#include <vector>

#include "ui/definitions.h"

namespace alter {

using SqlLines = std::vector<std::string>;

extern const ui::FormDef kFGlavna;
extern const char* const kDatabase1;  // MyConnection1: the database that is altered
extern const char* const kDatabase2;  // MyConnection2: opened at start, nothing uses it

extern const SqlLines kAlterOdobrenieSql;
extern const SqlLines kAlterKorisnikSql;
extern const SqlLines kAlterProfakturiSql;
extern const SqlLines kMRNSBrojSql;

}  // namespace alter
