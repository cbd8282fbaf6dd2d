#pragma once
// Whether a table without transactions is whole before a run builds on what an
// earlier, cut run left in it. A MyISAM table whose server stopped in the middle of
// a write can hold rows in its data file that its index does not know, or be marked
// as crashed; a run that went on would write into it and call its job done.
#include <string>

#include "live/failure_advice.h"
#include "mysql/connection.h"

namespace live {

struct TableHealth {
    bool damaged = false;
    std::string findings;  // the check's errors, "; " between them
};

// CHECK TABLE ... MEDIUM on a MyISAM or Aria table; any other engine is taken as
// whole (InnoDB mends itself when the server starts). MEDIUM because FAST and
// CHANGED pass a table whose header says it was closed properly and QUICK reads no
// rows: only MEDIUM counts the data file's rows against the index. It reads the
// whole table (0.65 s for a million rows), while the application may read it.
TableHealth checkTable(mysql::TMyConnection& connection, const std::string& database, const std::string& table);

// The stop before any change: the table, what the check found, the REPAIR TABLE
// that mends it and that a new start then finishes the `job` ("update").
EAdvisedError damagedTableError(const std::string& database, const std::string& table, const std::string& findings,
                                const std::string& job);

// The REPAIR TABLE of the table a server's error names ("Table './baza/tarifi' is
// marked as crashed ..."), or of "the table the error names" when it names none.
std::string repairAdvice(const std::string& qualifiedTable);

}  // namespace live
