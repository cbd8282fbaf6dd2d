/*
 * Reads a running tariff update's progress from outside. mergeReached inspects the process list
 * for the merge's current lookup, and doneBefore reads the unfinished run record.
 */
#include "tests/support/merge_progress.h"

#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"

namespace testing_support {

// Takes the text between the first two single quotes of each matching statement and compares it
// with the code as a string. For example, a lookup of '0200' counts as having reached a code
// '0105'.
bool mergeReached(const SqlClient& sql, const std::string& database, std::size_t position) {
    // at throws std::out_of_range for a position past the end of the embedded list.
    const std::string code(tariffupdate::test::embeddedRows().at(position).code);
    // The lookup's text ends in its code, quoted.
    return sql.value("SELECT COUNT(*) FROM information_schema.processlist WHERE db='" + database +
                     "' AND info LIKE 'select *%from tarifi%where tarifa=%' AND "
                     "SUBSTRING_INDEX(SUBSTRING_INDEX(info, '''', 2), '''', -1) >= '" + code + "'") != "0";
}

std::string doneBefore(const SqlClient& sql, const std::string& database) {
    // With no tariffupdate_runs table there is no run record, which gives the same empty result as
    // a run that has not held yet.
    if (!tableExists(sql, database, "tariffupdate_runs")) return "";
    return sql.value("SELECT IFNULL(MAX(done_before), '') FROM `" + database +
                     "`.tariffupdate_runs WHERE state='unfinished'");
}

}  // namespace testing_support
