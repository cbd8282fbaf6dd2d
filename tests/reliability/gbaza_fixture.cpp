/*
 * Sets up the gbaza database that alter works on, and reads it back in a form two runs can
 * compare. The fixture is one script that drops and recreates gbaza and baza, then fills three
 * MyISAM cp1251 tables. The snapshot lists every gbaza column's definition from
 * information_schema, then each table's rows as HEX text ordered by id. Two pictures, taken before
 * and after a run, then differ only where a column definition or a stored byte does.
 */
#include "tests/reliability/gbaza_fixture.h"

namespace reliability {

using testing_support::ResultRows;
using testing_support::SqlClient;

// The C++ literal's four backslashes reach the server as two, stored as one where backslash
// escapes are on. Rows with NULL beside empty strings let the snapshot tell the two apart.
void createGbazaFixture(const SqlClient& sql) {
    // "Марија", "Скопје" in Windows-1251; odobrenie starts as latin1, so altering it
    // converts the stored bytes.
    sql.run(
        "DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;\n"
        "CREATE DATABASE baza DEFAULT CHARACTER SET cp1251;\n"
        "CREATE DATABASE gbaza DEFAULT CHARACTER SET cp1251;\n"
        "CREATE TABLE gbaza.korisnik (id int NOT NULL AUTO_INCREMENT, korisnik varchar(20) NOT NULL DEFAULT '',\n"
        "  ime varchar(60) DEFAULT NULL, odobrenie varchar(20) CHARACTER SET latin1 DEFAULT NULL,\n"
        "  brgar varchar(15) DEFAULT NULL, PRIMARY KEY (id)) ENGINE=MyISAM DEFAULT CHARSET=cp1251;\n"
        "CREATE TABLE gbaza.profakturi (id int NOT NULL AUTO_INCREMENT, rbroj varchar(20) NOT NULL,\n"
        "  kupuvac varchar(100) DEFAULT NULL, PRIMARY KEY (id), KEY rbroj (rbroj))\n"
        "  ENGINE=MyISAM DEFAULT CHARSET=cp1251;\n"
        "CREATE TABLE gbaza.sbroj (id int NOT NULL AUTO_INCREMENT, Sbr varchar(10) NOT NULL DEFAULT '',\n"
        "  godina smallint NOT NULL, PRIMARY KEY (id)) ENGINE=MyISAM DEFAULT CHARSET=cp1251;\n"
        "INSERT INTO gbaza.korisnik (korisnik, ime, odobrenie, brgar) VALUES\n"
        "  ('marija', '\xCC\xE0\xF0\xE8\xBC\xE0', 'MK/ODB/2019-0042', '001/2019'),\n"
        "  ('elena', NULL, '', ''), ('goran', 'x', 'O''Brien\\\\2018', 'GAR-MK-2019-001');\n"
        "INSERT INTO gbaza.profakturi (rbroj, kupuvac) VALUES\n"
        "  ('PF-2019/0001', '\xD1\xEA\xEE\xEF\xBC\xE5'), ('PF-2020/0040', NULL);\n"
        "INSERT INTO gbaza.sbroj (Sbr, godina) VALUES ('2019000123', 2019), ('', 2020);\n");
}

ResultRows gbazaSnapshot(const SqlClient& sql) {
    ResultRows rows = sql.rows(
        "SELECT table_name, column_name, column_type, COALESCE(character_set_name, 'none'), is_nullable,\n"
        "  COALESCE(column_default, 'no default') FROM information_schema.columns\n"
        "WHERE table_schema='gbaza' ORDER BY table_name, ordinal_position");
    // HEX shows each stored byte whatever the connection's character set does to text. COALESCE
    // keeps NULL, shown as 'NULL', apart from an empty value, whose HEX is empty.
    for (const char* select :
         {"SELECT id, HEX(korisnik), COALESCE(HEX(ime), 'NULL'), COALESCE(HEX(odobrenie), 'NULL'),"
          " COALESCE(HEX(brgar), 'NULL') FROM gbaza.korisnik ORDER BY id",
          "SELECT id, HEX(rbroj), COALESCE(HEX(kupuvac), 'NULL') FROM gbaza.profakturi ORDER BY id",
          "SELECT id, HEX(Sbr), godina FROM gbaza.sbroj ORDER BY id"}) {
        const ResultRows data = sql.rows(select);
        rows.insert(rows.end(), data.begin(), data.end());
    }
    return rows;
}

}  // namespace reliability
