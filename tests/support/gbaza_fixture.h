#pragma once
// The application's database `gbaza` before the alteration: the four columns shorter
// than 30 characters, in other character sets, with other nullability and defaults,
// and holding data (Windows-1251 and UTF-8 text among it); plus an empty `baza`,
// which alter also logs in to.
#include <string>

#include "tests/support/sql_client.h"

namespace testing_support {

// Drops and creates gbaza with korisnik, profakturi and sbroj (MyISAM, as the
// application's; a Galera cluster needs InnoDB), and an empty baza.
void createGbazaFixture(const SqlClient& sql, const std::string& engine = "MyISAM");

// table, column, type, character set, nullable, default of every column of the
// three tables, ordered by table and position.
ResultRows gbazaColumns(const SqlClient& sql);

// The same of any one table of gbaza (the copies the programs keep, for example).
ResultRows gbazaTableColumns(const SqlClient& sql, const std::string& table);

// The columns of one table, as gbazaColumns gives them.
ResultRows columnsOf(const ResultRows& columns, const std::string& table);

// The data of the three tables, text as hex so that the character set shows.
ResultRows gbazaData(const SqlClient& sql);

// gbazaColumns followed by gbazaData: all that an alteration could change.
ResultRows gbazaSnapshot(const SqlClient& sql);

// What gbazaColumns gives for a table before and after the alteration.
ResultRows columnsBefore(const std::string& table);
ResultRows columnsAfter(const std::string& table);

}  // namespace testing_support
