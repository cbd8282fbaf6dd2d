/*
 * Builds the gbaza fixture with one multi-statement script, then reads it back through
 * information_schema.columns and hex-encoded selects so that tests can compare rows exactly.
 * gbazaColumns and gbazaTableColumns share one query that differs only in its IN list.
 * gbazaSnapshot joins the column rows and the data rows into one list, so a single equality check
 * covers both schema and content. columnsBefore and columnsAfter hold the expected column rows as
 * literals and filter them with columnsOf, the same filter a test applies to live rows.
 */
#include "tests/support/gbaza_fixture.h"

namespace testing_support {

// The engine text is pasted unquoted into every CREATE TABLE. Both databases are dropped first, so
// the fixture can be rebuilt between tests without rows left over from an earlier run.
void createGbazaFixture(const SqlClient& sql, const std::string& engine) {
    // 'ГАР-77' is written in UTF-8 into the utf8mb3 column and 'Петко' in Windows-1251
    // into the cp1251 one, as hex so that no client converts them.
    sql.run(std::string(
        "DROP DATABASE IF EXISTS gbaza; CREATE DATABASE gbaza DEFAULT CHARACTER SET cp1251;\n"
        "DROP DATABASE IF EXISTS baza; CREATE DATABASE baza DEFAULT CHARACTER SET cp1251;\n"
        "CREATE TABLE gbaza.korisnik (id int NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " ime varchar(40) NOT NULL default '',"
        " odobrenie varchar(12) CHARACTER SET latin1 default NULL,"
        " brgar varchar(10) CHARACTER SET utf8mb3 NOT NULL default 'x') ENGINE=" + engine + " DEFAULT CHARSET=cp1251;\n"
        "CREATE TABLE gbaza.profakturi (id int NOT NULL PRIMARY KEY, rbroj varchar(8) NOT NULL default '',"
        " iznos decimal(10,2) NOT NULL default 0) ENGINE=" + engine + " DEFAULT CHARSET=cp1251;\n"
        "CREATE TABLE gbaza.sbroj (Sbr varchar(10) CHARACTER SET latin1 NOT NULL default '',"
        " godina int NOT NULL default 2020) ENGINE=" + engine + " DEFAULT CHARSET=cp1251;\n"
        "INSERT INTO gbaza.korisnik VALUES (1, X'CFE5F2EAEE', 'ODOB-19/0001', X'D093D090D0A02D3737'),"
        " (2, 'Marija', '', '');\n"
        "INSERT INTO gbaza.profakturi VALUES (1, '17/2019', 100.50), (2, '', 0);\n"
        "INSERT INTO gbaza.sbroj VALUES ('12345', 2019), ('', 2020);\n"));
}

namespace {

// tables goes verbatim into the IN list, so callers pass names already quoted. IFNULL turns an
// absent character set or default into "-", which lets an expected row tell no default apart from
// a NULL default (shown as "NULL").
ResultRows gbazaColumnsWhere(const SqlClient& sql, const std::string& tables) {
    return sql.rows(
        "SELECT table_name, column_name, column_type, IFNULL(character_set_name, '-'), is_nullable,"
        " IFNULL(column_default, '-') FROM information_schema.columns WHERE table_schema='gbaza'"
        " AND table_name IN (" + tables + ") ORDER BY table_name, ordinal_position");
}

}  // namespace

ResultRows gbazaColumns(const SqlClient& sql) { return gbazaColumnsWhere(sql, "'korisnik', 'profakturi', 'sbroj'"); }

ResultRows gbazaTableColumns(const SqlClient& sql, const std::string& table) {
    // Wraps the one name in single quotes to form a one-element IN list.
    return gbazaColumnsWhere(sql, "'" + table + "'");
}

// Keeps the rows whose first cell equals table, in their original order. Empty rows are skipped
// rather than indexed, and an unknown table gives an empty result.
ResultRows columnsOf(const ResultRows& columns, const std::string& table) {
    ResultRows rows;
    for (const auto& column : columns) {
        if (!column.empty() && column[0] == table) rows.push_back(column);
    }
    return rows;
}

ResultRows gbazaData(const SqlClient& sql) {
    // The second column orders rows within each table: the id for korisnik and profakturi, the
    // year for sbroj. Text columns go through HEX so that cp1251, latin1 and utf8mb3 bytes compare
    // whatever the connection's character set is. iznos stays a decimal, and unused slots are ''
    // so that all three branches have five columns.
    return sql.rows(
        "SELECT 'korisnik', id, HEX(ime), HEX(odobrenie), HEX(brgar) FROM gbaza.korisnik"
        " UNION ALL SELECT 'profakturi', id, HEX(rbroj), iznos, '' FROM gbaza.profakturi"
        " UNION ALL SELECT 'sbroj', godina, HEX(Sbr), '', '' FROM gbaza.sbroj ORDER BY 1, 2");
}

ResultRows gbazaSnapshot(const SqlClient& sql) {
    // Column rows come first and data rows after; each part keeps its own ordering.
    ResultRows rows = gbazaColumns(sql);
    const ResultRows data = gbazaData(sql);
    rows.insert(rows.end(), data.begin(), data.end());
    return rows;
}

// Each row is table, column, type text, character set ("-" for none), nullable, and default ("-"
// for none, "NULL" for a nullable column without one).
ResultRows columnsBefore(const std::string& table) {
    const ResultRows all{
        {"korisnik", "id", "int(11)", "-", "NO", "-"},
        {"korisnik", "ime", "varchar(40)", "cp1251", "NO", "''"},
        {"korisnik", "odobrenie", "varchar(12)", "latin1", "YES", "NULL"},
        {"korisnik", "brgar", "varchar(10)", "utf8mb3", "NO", "'x'"},
        {"profakturi", "id", "int(11)", "-", "NO", "-"},
        {"profakturi", "rbroj", "varchar(8)", "cp1251", "NO", "''"},
        {"profakturi", "iznos", "decimal(10,2)", "-", "NO", "0.00"},
        {"sbroj", "Sbr", "varchar(10)", "latin1", "NO", "''"},
        {"sbroj", "godina", "int(11)", "-", "NO", "2020"},
    };
    return columnsOf(all, table);
}

// Compared with columnsBefore, odobrenie, brgar, rbroj and Sbr become varchar(30) in cp1251.
// odobrenie and brgar lose their defaults and become NOT NULL, while rbroj and Sbr become nullable
// with defaults NULL and '0'. id, ime, iznos and godina are unchanged.
ResultRows columnsAfter(const std::string& table) {
    const ResultRows all{
        {"korisnik", "id", "int(11)", "-", "NO", "-"},
        {"korisnik", "ime", "varchar(40)", "cp1251", "NO", "''"},
        {"korisnik", "odobrenie", "varchar(30)", "cp1251", "NO", "-"},
        {"korisnik", "brgar", "varchar(30)", "cp1251", "NO", "-"},
        {"profakturi", "id", "int(11)", "-", "NO", "-"},
        {"profakturi", "rbroj", "varchar(30)", "cp1251", "YES", "NULL"},
        {"profakturi", "iznos", "decimal(10,2)", "-", "NO", "0.00"},
        {"sbroj", "Sbr", "varchar(30)", "cp1251", "YES", "'0'"},
        {"sbroj", "godina", "int(11)", "-", "NO", "2020"},
    };
    return columnsOf(all, table);
}

}  // namespace testing_support
