#pragma once
// The application's database `gbaza` before the alteration: the four columns shorter
// than 30 characters, in other character sets, with other nullability and defaults,
// and holding data (Windows-1251 text among it); plus an empty `baza`.
#include <string>

#include "tests/support/console_program.h"
#include "tests/support/sql_client.h"

namespace alter_test {

using testing_support::ResultRows;
using testing_support::SqlClient;

// Drops and creates gbaza with korisnik, profakturi and sbroj, and an empty baza.
void createDatabases(const SqlClient& sql);

// table, column, type, character set, nullable, default of every column of gbaza,
// ordered by table and position.
ResultRows gbazaColumns(const SqlClient& sql);

// The columns of one table, as gbazaColumns gives them.
ResultRows columnsOf(const ResultRows& columns, const std::string& table);

// The data of the three tables, text as hex so that the character set shows.
ResultRows gbazaData(const SqlClient& sql);

// What gbazaColumns gives for a table before and after the alteration.
ResultRows columnsBefore(const std::string& table);
ResultRows columnsAfter(const std::string& table);

}  // namespace alter_test
