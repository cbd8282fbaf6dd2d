#pragma once
// What an update did to `tarifi`, read from the table itself before and after: the
// figures a run's summary must agree with.
#include <cstdint>
#include <map>
#include <string>

#include "tests/support/sql_client.h"

namespace tariffupdate_test {

// Each row of <database>.tarifi by its id (the tests' key layouts with a counting
// id): code, rate, unit, VAT, y2020 ("0" where the column is missing), vazido.
using TarifiFigures = std::map<std::string, std::vector<std::string>>;
TarifiFigures tarifiFigures(const testing_support::SqlClient& sql, const std::string& database);

struct TableChanges {
    std::uint64_t codesUpdated = 0, rowsUpdated = 0, rowsNewRate = 0, rowsNewUnit = 0, rowsNewVat = 0;
    std::uint64_t codesAdded = 0;
    std::uint64_t rowsNotInList = 0;  // rows of before still without y2020 after
};

// Rows of before whose rate, unit, VAT, y2020 or vazido differ after; rows after
// that were not there before (each a code added).
TableChanges changesBetween(const TarifiFigures& before, const TarifiFigures& after);

}  // namespace tariffupdate_test
