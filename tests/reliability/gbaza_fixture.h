#pragma once
// The database gbaza whose four columns alter redefines, and a comparable picture of
// it: every column's definition and every row's bytes.
#include "tests/support/sql_client.h"

namespace reliability {

// Drops and builds gbaza (korisnik, profakturi, sbroj with a few rows each, Cyrillic
// text among them) and an empty baza, which alter also logs in to.
void createGbazaFixture(const testing_support::SqlClient& sql);

// Column definitions (type, character set, nullability, default) of gbaza's tables,
// then their rows as HEX(), ordered by id.
testing_support::ResultRows gbazaSnapshot(const testing_support::SqlClient& sql);

}  // namespace reliability
