#pragma once
// Rows of tarifi that the write-back cannot tell apart. Without a primary key a row
// is found again by the columns of its indexes (or, without any, by every column
// but decimals and text blobs); two rows of a code that agree in all of them are
// the same row to the write-back, whose UPDATE then matches, and changes, both.
// That identity rule stays; what the run and its dry run say about it is here.
#include <cstdint>
#include <string>
#include <vector>

#include "mysql/connection.h"
#include "mysql/identity_plan.h"

namespace tariffupdate {

// A write-back of a row of the code must have matched exactly one row. More than
// one: the rows could not be told apart and were all updated alike, which the error
// says with what to do (a new start goes past the code); none: "Update failed.
// Found 0 records.". Either way the statement has run.
void checkCodeWrittenBack(const mysql::QueryResult& answer, const std::string& database, const std::string& code);

// What a dry run says when the run would stop at such codes: how many, the first
// ones, and the statement (primaryKeyStatement) that gives every row its own identity.
std::string twinCodesForecast(const std::string& database, std::uint64_t count,
                              const std::vector<std::string>& firstCodes, const std::string& fix);

// The statement that gives database.tarifi a primary key: on its auto-increment
// column where it has one (a table can have only one; its shared values are to be
// made unique first, which the text says), else on a new one, first, under a name
// no column of the table has.
std::string primaryKeyStatement(const std::string& database, const mysql::IdentityPlan& plan);

}  // namespace tariffupdate
