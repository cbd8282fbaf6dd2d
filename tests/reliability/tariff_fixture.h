#pragma once
// The customer databases a tariff update starts from, built through the independent
// SQL client, and the means to compare what two runs left behind.
#include <string>

#include "tests/support/sql_client.h"

namespace reliability {

enum class TariffScenario {
    // baza needs the update; there is no baza1.
    PrimaryOnly,
    // baza is already updated; baza1 exists and needs the update.
    SecondaryPending,
};

// Drops baza and baza1 and builds them afresh for the scenario. The tarifi to be
// updated holds about 2,000 codes: most of them in the 2020 list (some twice, one
// three times), some not, with NULLs and Cyrillic text among the values.
void createTariffFixture(const testing_support::SqlClient& sql, TariffScenario scenario);

// Every row of <database>.tarifi, every column's text as HEX() or NULL, ordered by
// id, after a first row that names the columns ("columns:", then the names).
testing_support::ResultRows tarifiSnapshot(const testing_support::SqlClient& sql,
                                           const std::string& database);

// Where two snapshots first differ, or "" when they are equal.
std::string firstDifference(const testing_support::ResultRows& expected,
                            const testing_support::ResultRows& actual);

bool tableExists(const testing_support::SqlClient& sql, const std::string& database,
                 const std::string& table);

// Waits until the server runs no connection but the asking one, so that a statement
// of a cut connection, still running on the server, has finished.
void waitUntilServerIdle(const testing_support::SqlClient& sql);

}  // namespace reliability
