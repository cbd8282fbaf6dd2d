#pragma once
// What one complete update makes of a database, worked out by the tests themselves
// with a few set-based statements (the program merges row by row). Used to check the
// program's result against, and to make a database that is "already updated".
#include <string>

#include "tests/support/sql_client.h"

namespace tariffupdate_test {

// Brings <database>.tarifi to its 2020 state: the 2020 columns, the 2019 copy, every
// listed code updated or added in list order. Leaves no staging table behind.
void applyReferenceUpdate(const testing_support::SqlClient& sql, const std::string& database);

// Adds only the 2020 columns, as an update that stopped right after extending
// `tarifi` leaves them.
void addColumns2020(const testing_support::SqlClient& sql, const std::string& database);

// The run record an update leaves before its first change and until it finishes:
// what a run that stopped mid-way leaves behind.
void recordUnfinishedRun(const testing_support::SqlClient& sql, const std::string& database);

// A staging table left over, holding the given INSERT's rows (may be empty).
void leaveStagingTable(const testing_support::SqlClient& sql, const std::string& database,
                       const std::string& valuesSql);

}  // namespace tariffupdate_test
