#pragma once
// How far a running update's merge has come, seen from outside. The merge keeps
// tarifi locked for itself, so a query of tarifi would wait for its end; the
// server's process list shows the lookup the run's connection is making.
#include <cstddef>
#include <string>

#include "tests/support/sql_client.h"

namespace testing_support {

// Whether a running update's merge of the database has come to the code at this
// position of the 2020 list (the merge goes in list order, codes ascending).
bool mergeReached(const SqlClient& sql, const std::string& database, std::size_t position);

// The first code an unfinished update of the database has not finished, from the
// mark its last finished hold left on the run record; empty before its first hold
// (or without a run record). The record is readable between two holds.
std::string doneBefore(const SqlClient& sql, const std::string& database);

}  // namespace testing_support
