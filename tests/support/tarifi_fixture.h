#pragma once
// The customer's 2019 tariff table `tarifi` as the tests build it, and the means to
// compare what runs left behind. Two ways to build it: rows of the test's choosing in
// one of the key layouts that decide how an updated row is found again (named rows
// that each show one rule of the update, ordinary 2019 rows drawn from the 2020 list),
// or a whole scenario of baza and baza1 with NULLs among the values, which the
// reliability runs start from.
#include <string>
#include <vector>

#include "tests/support/sql_client.h"

namespace testing_support {

enum class KeyLayout {
    PrimaryKey,  // rows are told apart by `id`
    IndexOnly,   // non-unique indexes only: rows are told apart by `tarifa` and `id`
    NoKey,       // no index at all: rows are told apart by every non-decimal column
};

std::string layoutName(KeyLayout layout);

// Codes of the named rows, with what the 2020 list says about them.
namespace story {
inline const std::string kUpdated = "0101291000";    // list: PCS, 0, VAT 5; was KGM, 3, VAT 18
inline const std::string kTwoRows = "0101299000";    // two rows with this code; list: PCS, 0, 5
inline const std::string kToHalf = "0907000010";     // list: KGM, 12.5, 5; was 10
inline const std::string kReturns = "0102101000";    // list: PCS, 6, 5; not valid in 2019
inline const std::string kDropped = "0101100000";    // not in the list; valid in 2019
inline const std::string kExpired = "0101901100";    // not in the list; not valid in 2019
inline const std::string kNew = "0101210000";        // list: PCS, 0, 5; no row before
inline const std::string kNewHalf = "0907000090";    // list: KGM, 12.5, 5; no row before
}  // namespace story

struct TarifiRow {
    int id = 0;
    std::string code;
    std::string opis;  // Windows-1251
    std::string rate;  // as SQL writes a decimal: "3", "12.5"
    std::string unit;
    int vat = 18;
    int firstYear = 2006;  // the year flags are 1 from this year on, up to 2018
    bool valid2019 = true;
    std::string vaziod;    // 'YYYY-MM-DD' or empty for NULL
    std::string vazido;
};

// The named rows (ids 1 to 7).
std::vector<TarifiRow> storyRows();

// Ordinary 2019 rows, ids from firstId on: about seven of every eight codes of the
// 2020 list (with 2019 rates and units) and some codes the 2020 list dropped. The
// named codes are left out.
std::vector<TarifiRow> bulkRows(std::size_t count, int firstId);

// storyRows() followed by bulkRows(bulkCount, 100).
std::vector<TarifiRow> fixtureRows(std::size_t bulkCount);

// Drops and creates the database with a `tarifi` of the layout holding the rows
// (MyISAM, as the application's; a Galera cluster needs InnoDB).
void createDatabaseWithTarifi(const SqlClient& sql, const std::string& database, KeyLayout layout,
                              const std::vector<TarifiRow>& rows, const std::string& engine = "MyISAM");

// Drops and creates an empty database.
void recreateDatabase(const SqlClient& sql, const std::string& database);

enum class TariffScenario {
    // baza needs the update; there is no baza1.
    PrimaryOnly,
    // baza is already updated; baza1 exists and needs the update.
    SecondaryPending,
    // As PrimaryOnly, with 24,000 more rows of codes not in the list between the
    // list's codes: the copy of tarifi goes in several pieces.
    PrimaryManyRows,
};

// Drops baza and baza1 and builds them afresh for the scenario. The tarifi to be
// updated holds about 2,000 codes: most of them in the 2020 list (some twice, one
// three times), some not, with NULLs and Cyrillic text among the values.
void createTariffFixture(const SqlClient& sql, TariffScenario scenario);

// Every row of <database>.<table>, all columns, sorted: the table's whole content.
ResultRows tableContent(const SqlClient& sql, const std::string& database, const std::string& table = "tarifi");

// Every row of <database>.tarifi, every column's text as HEX() or NULL, ordered by
// id, after a first row that names the columns ("columns:", then the names).
ResultRows tarifiSnapshot(const SqlClient& sql, const std::string& database);

// Empty when both contents are equal, else the sizes and the first row that differs.
std::string contentDifference(const ResultRows& expected, const ResultRows& actual);

bool tableExists(const SqlClient& sql, const std::string& database, const std::string& table);
bool columnExists(const SqlClient& sql, const std::string& database, const std::string& column);
std::string checksum(const SqlClient& sql, const std::string& databaseAndTable);

// A Windows-1251 string as an SQL hex literal, so that no client converts it.
std::string hexLiteral(const std::string& bytes);

}  // namespace testing_support
