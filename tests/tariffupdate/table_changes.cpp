/*
 * Snapshots tarifi by id and compares two snapshots to count what an update changed, giving the
 * figures a run's summary is checked against; the snapshot's column order must match the Field
 * positions.
 */
#include "tests/tariffupdate/table_changes.h"

#include <set>

#include "tests/support/tarifi_fixture.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

enum Field { kCode, kRate, kUnit, kVat, kY2020, kVazido };

}  // namespace

TarifiFigures tarifiFigures(const testing_support::SqlClient& sql, const std::string& database) {
    // Without the y2020 column every row reads a literal 0 there, so each row left in the table
    // counts as not in the list.
    const std::string y2020 = columnExists(sql, database, "y2020") ? "y2020" : "0";
    TarifiFigures snapshot;
    for (const auto& row : sql.rows("SELECT id, HEX(tarifa), stapka, HEX(em), ddv, " + y2020 +
                                    ", IFNULL(vazido, 'NULL') FROM `" + database + "`.tarifi")) {
        // The six values after id follow the Field order, which is what the indexes in
        // changesBetween rely on.
        snapshot[row.at(0)] = std::vector<std::string>(row.begin() + 1, row.end());
    }
    return snapshot;
}

TableChanges changesBetween(const TarifiFigures& before, const TarifiFigures& after) {
    TableChanges changes;
    std::set<std::string> codesUpdated;
    for (const auto& [id, was] : before) {
        const auto now = after.find(id);
        // Rows whose id is gone afterwards count toward nothing.
        if (now == after.end()) continue;
        const std::vector<std::string>& is = now->second;
        // Counted before the equality test, so unchanged rows still lacking y2020 also count.
        if (is[kY2020] == "0") ++changes.rowsNotInList;
        if (is == was) continue;
        ++changes.rowsUpdated;
        // A set, so two changed rows of one code give rowsUpdated 2 but codesUpdated 1.
        codesUpdated.insert(was[kCode]);
        if (is[kRate] != was[kRate]) ++changes.rowsNewRate;
        if (is[kUnit] != was[kUnit]) ++changes.rowsNewUnit;
        if (is[kVat] != was[kVat]) ++changes.rowsNewVat;
    }
    for (const auto& [id, row] : after) {
        // Each new id counts as one code added.
        if (!before.contains(id)) ++changes.codesAdded;
    }
    changes.codesUpdated = codesUpdated.size();
    return changes;
}

}  // namespace tariffupdate_test
