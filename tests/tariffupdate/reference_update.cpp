/*
 * Builds with set-based SQL the state a complete update leaves, and the leftovers of a cut run, so
 * tests can check the program against them or start it from them. applyReferenceUpdate runs one
 * script inside the database. That script adds the 2020 columns and creates the staging table,
 * then fills it from the embedded list statement. It copies the 2019 values, updates the codes
 * that match and inserts the new ones, then drops the staging table.
 */
#include "tests/tariffupdate/reference_update.h"

#include "tariffupdate/resource/tarifa2020.h"
#include "tests/support/tarifi_fixture.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

// Shared by applyReferenceUpdate and leaveStagingTable, so both create a staging table of the same
// shape: MyISAM, cp1251, no key.
const char* const kStagingTable =
    "CREATE TABLE `tarifa2020` (`tarifa` varchar(10) default NULL, `em` varchar(3) default NULL,"
    " `cs` decimal(5,2) NOT NULL default '0.00', `ddv` tinyint(2) unsigned default '18')"
    " ENGINE=MyISAM DEFAULT CHARSET=cp1251;\n";

// Gives 14 copies of ", value", one for each year from 2006 to 2019. With "0" this is ", 0, 0, …",
// which fills y2006..y2019 in the column list of insertNewCodes.
std::string years2006To2019(const char* value) {
    std::string list;
    for (int year = 2006; year <= 2019; ++year) list += std::string(", ") + value;
    return list;
}

// New codes in list order, so that auto-increment ids come out as the program's.
std::string insertNewCodes() {
    // Nine fixed columns, then y2006..y2020 and the two dates: 26 in all. The SELECT matches them
    // with 9 expressions, 14 zeros, a 1 for y2020 and the two dates.
    std::string columns = "tar1, tar2, tar3, tar4, opis, stapka, em, tarifa, ddv";
    for (int year = 2006; year <= 2020; ++year) columns += ", y" + std::to_string(year);
    return "INSERT INTO tarifi (" + columns +
           ", vaziod, vazido)\n"
           "SELECT LEFT(s.tarifa, 4), SUBSTRING(s.tarifa, 5, 2), SUBSTRING(s.tarifa, 7, 2), RIGHT(s.tarifa, 2), " +
           hexLiteral("\xF2\xE0\xF0\xE8\xF4\xE0 2020") + ", s.cs, s.em, s.tarifa, s.ddv" + years2006To2019("0") +
           ", 1, '2020-01-01', '2020-12-31'\n"
           "FROM tarifa2020 s WHERE NOT EXISTS (SELECT 1 FROM tarifi t WHERE t.tarifa = s.tarifa)\n"
           "ORDER BY s.tarifa;\n";
}

}  // namespace

void addColumns2020(const testing_support::SqlClient& sql, const std::string& database) {
    sql.run("ALTER TABLE `" + database +
            "`.`tarifi` ADD COLUMN `y2020` int(1) NOT NULL default '0',"
            " ADD COLUMN `cs2019` decimal(5,2) NOT NULL default '0.00',"
            " ADD COLUMN `em2019` char(3) NOT NULL default '';");
}

void applyReferenceUpdate(const testing_support::SqlClient& sql, const std::string& database) {
    addColumns2020(sql, database);
    std::string script = "USE `" + database + "`;\n" + kStagingTable +
                         std::string(tariffupdate::tarifa2020Statement()) + ";\n";
    // Copies the 2019 price and unit before the next UPDATE overwrites stapka and em, so this
    // order must stay.
    script += "UPDATE tarifi SET cs2019 = IFNULL(stapka, 0), em2019 = IFNULL(em, '') WHERE y2019 = 1;\n";
    script +=
        "UPDATE tarifi t JOIN tarifa2020 s ON s.tarifa = t.tarifa\n"
        "SET t.stapka = s.cs, t.em = s.em, t.ddv = s.ddv, t.y2020 = 1, t.vazido = '2020-12-31';\n";
    script += insertNewCodes();
    script += "DROP TABLE tarifa2020;\n";
    sql.run(script);
}

void recordUnfinishedRun(const testing_support::SqlClient& sql, const std::string& database) {
    // An InnoDB run record in state 'unfinished' with no end time, just as a run that stopped
    // mid-way leaves it.
    sql.run("CREATE TABLE IF NOT EXISTS `" + database +
            "`.tariffupdate_runs (id int NOT NULL AUTO_INCREMENT PRIMARY KEY, run varchar(40) NOT NULL,"
            " started datetime NOT NULL, ended datetime NULL, state varchar(12) NOT NULL) ENGINE=InnoDB;"
            "INSERT INTO `" + database + "`.tariffupdate_runs (run, started, state) VALUES ('cut', NOW(), 'unfinished');");
}

void leaveStagingTable(const testing_support::SqlClient& sql, const std::string& database,
                       const std::string& valuesSql) {
    std::string script = "USE `" + database + "`;\n" + kStagingTable;
    // An empty valuesSql leaves the staging table created but empty.
    if (!valuesSql.empty()) script += "INSERT INTO `tarifa2020` VALUES " + valuesSql + ";\n";
    sql.run(script);
}

}  // namespace tariffupdate_test
