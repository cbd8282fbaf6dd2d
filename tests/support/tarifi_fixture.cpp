/*
 * Builds the 2019 `tarifi` table for the tests and reads it back for comparison. storyRows and
 * bulkRows produce TarifiRow values, and fixtureRows puts them together. createDatabaseWithTarifi
 * turns any row list into one script: CREATE TABLE with the layout's id column and keys, then
 * INSERT statements of up to 500 rows, sent with a single run. The read-back helpers
 * (tableContent, contentDifference, tableExists, columnExists, checksum) then let a test compare
 * what an update left behind.
 */
#include "tests/support/tarifi_fixture.h"

#include <algorithm>
#include <array>
#include <set>

#include "rtl/cp1251.h"
#include "rtl/hex_text.h"
#include "tests/tarifa2020/embedded_list.h"

namespace testing_support {
namespace {

std::string cp1251(const char* utf8) { return rtl::utf8ToCp1251(utf8); }

std::string idColumn(KeyLayout layout) {
    // Without any key the column cannot count by itself: new rows get 0.
    return layout == KeyLayout::NoKey ? "`id` int(11) NOT NULL default '0',\n"
                                      : "`id` int(11) NOT NULL AUTO_INCREMENT,\n";
}

// Each non-empty result starts with ",\n" because it follows the `vazido` definition, which has no
// trailing comma; NoKey adds nothing, so the column list ends there.
std::string keys(KeyLayout layout) {
    switch (layout) {
        case KeyLayout::PrimaryKey: return ",\nPRIMARY KEY (`id`),\nKEY `tarifa` (`tarifa`)";
        case KeyLayout::IndexOnly: return ",\nKEY `id` (`id`),\nKEY `tarifa` (`tarifa`)";
        case KeyLayout::NoKey: return "";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

// The INSERTs name no columns, so this column order must match the value order of rowValues
// exactly.
std::string createTarifiSql(const std::string& database, KeyLayout layout, const std::string& engine) {
    std::string sql = "CREATE TABLE `" + database + "`.`tarifi` (\n" + idColumn(layout) +
                      "`tarifa` varchar(10) NOT NULL default '',\n"
                      "`tar1` varchar(4) NOT NULL default '',\n"
                      "`tar2` char(2) NOT NULL default '',\n"
                      "`tar3` char(2) NOT NULL default '',\n"
                      "`tar4` char(2) NOT NULL default '',\n"
                      "`opis` varchar(255) NOT NULL default '',\n"
                      "`stapka` decimal(5,2) NOT NULL default '0.00',\n"
                      "`em` char(3) NOT NULL default '',\n"
                      "`ddv` int(2) NOT NULL default '18',\n";
    // Fourteen flags, 2006 to 2019: rowValues fills 2006–2018 from firstYear and 2019 from
    // valid2019, giving the same count.
    for (int year = 2006; year <= 2019; ++year) {
        sql += "`y" + std::to_string(year) + "` int(1) NOT NULL default '0',\n";
    }
    sql += "`vaziod` date default NULL,\n`vazido` date default NULL";
    return sql + keys(layout) + "\n) ENGINE=" + engine + " DEFAULT CHARSET=cp1251;\n";
}

std::string dateLiteral(const std::string& date) { return date.empty() ? "NULL" : "'" + date + "'"; }

// For example, firstYear 2007 writes y2006 = 0, y2007 to y2018 = 1, and y2019 from valid2019. The
// code is split 4/2/2/2, so it needs at least 8 characters, or substr throws std::out_of_range.
// The rate goes in unquoted, as decimal text.
std::string rowValues(const TarifiRow& row) {
    std::string values = "(" + std::to_string(row.id) + ", '" + row.code + "', '" + row.code.substr(0, 4) +
                         "', '" + row.code.substr(4, 2) + "', '" + row.code.substr(6, 2) + "', '" +
                         row.code.substr(8, 2) + "', " + hexLiteral(row.opis) + ", " + row.rate + ", '" +
                         row.unit + "', " + std::to_string(row.vat);
    for (int year = 2006; year <= 2018; ++year) values += year >= row.firstYear ? ", 1" : ", 0";
    values += row.valid2019 ? ", 1" : ", 0";
    return values + ", " + dateLiteral(row.vaziod) + ", " + dateLiteral(row.vazido) + ")";
}

// Writes rows [from, to); `to` is exclusive.
std::string insertSql(const std::string& database, const std::vector<TarifiRow>& rows, std::size_t from,
                      std::size_t to) {
    std::string sql = "INSERT INTO `" + database + "`.`tarifi` VALUES\n";
    for (std::size_t i = from; i < to; ++i) sql += (i > from ? ",\n" : "") + rowValues(rows[i]);
    return sql + ";\n";
}

// Also holds kNew and kNewHalf, which have no story rows, so that bulkRows never gives them a row
// either.
std::set<std::string> storyCodes() {
    return {story::kUpdated, story::kTwoRows, story::kToHalf, story::kReturns,
            story::kDropped, story::kExpired, story::kNew,    story::kNewHalf};
}

}  // namespace

std::string layoutName(KeyLayout layout) {
    switch (layout) {
        case KeyLayout::PrimaryKey: return "PrimaryKey";
        case KeyLayout::IndexOnly: return "IndexOnly";
        case KeyLayout::NoKey: return "NoKey";
    }
    return "?";
}

std::vector<TarifiRow> storyRows() {
    using namespace story;
    return {
        {1, kUpdated, cp1251("Чистокрвни приплодни коњи"), "3", "KGM", 18, 2007, true, "2007-01-01", "2019-12-31"},
        {2, kTwoRows, cp1251("Коњи за трки"), "5", "KGM", 18, 2006, true, "2006-01-01", "2019-12-31"},
        {3, kTwoRows, cp1251("Други коњи"), "5", "KGM", 18, 2012, true, "2012-01-01", "2019-12-31"},
        {4, kToHalf, cp1251("Каранфилче, цело"), "10", "KGM", 18, 2006, true, "2006-01-01", "2019-12-31"},
        {5, kReturns, cp1251("Чистокрвни говеда"), "6", "PCS", 18, 2008, false, "", "2016-12-31"},
        {6, kDropped, cp1251("Магариња"), "7.5", "PCS", 18, 2006, true, "2006-01-01", "2019-12-31"},
        {7, kExpired, cp1251("Мазги"), "2.1", "PCS", 18, 2006, false, "2006-01-01", "2011-12-31"},
    };
}

// Rows depend only on the list index i, so every build is the same. i = 0, for example, gives rate
// "0", PCS, VAT 5, firstYear 2006 and valid2019 false (0 % 11 == 0). If the list runs out first,
// fewer than count rows come back.
std::vector<TarifiRow> bulkRows(std::size_t count, int firstId) {
    static const std::array<const char*, 7> kRates2019{"0", "2.5", "5", "10", "15", "3.7", "20"};
    const auto& list = tariffupdate::test::embeddedRows();
    std::set<std::string> listed;
    for (const auto& staged : list) listed.emplace(staged.code);
    const std::set<std::string> named = storyCodes();
    std::vector<TarifiRow> rows;
    int id = firstId;
    for (std::size_t i = 0; i < list.size() && rows.size() < count; ++i) {
        const std::string code(list[i].code);
        // Because 40 is a multiple of 8, an index with i % 40 == 0 is never skipped here, so every
        // such index can add a dropped code.
        if (named.count(code) != 0 || i % 8 == 3) continue;  // every eighth code is new in 2020
        rows.push_back({id++, code, cp1251("Производ ") + code, kRates2019[i % 7], i % 3 == 0 ? "PCS" : "KGM",
                        i % 4 == 0 ? 5 : 18, 2006 + static_cast<int>(i % 13), i % 11 != 0, "2006-01-01",
                        "2019-12-31"});
        // For example, "0101291000" becomes "0101291097", added only when the list lacks it.
        const std::string dropped = code.substr(0, 8) + "97";
        // The size check keeps the result at no more than count, even when the extra row would be
        // the one to exceed it.
        if (i % 40 == 0 && listed.count(dropped) == 0 && rows.size() < count) {
            rows.push_back({id++, dropped, cp1251("Укинат производ"), "8", "KGM", 18, 2006, true, "2006-01-01",
                            "2019-12-31"});
        }
    }
    return rows;
}

// Story ids run from 1 to 7 and bulk ids start at 100, so ids never collide.
std::vector<TarifiRow> fixtureRows(std::size_t bulkCount) {
    std::vector<TarifiRow> rows = storyRows();
    const std::vector<TarifiRow> bulk = bulkRows(bulkCount, 100);
    rows.insert(rows.end(), bulk.begin(), bulk.end());
    return rows;
}

void recreateDatabase(const SqlClient& sql, const std::string& database) {
    sql.run("DROP DATABASE IF EXISTS `" + database + "`; CREATE DATABASE `" + database +
            "` DEFAULT CHARACTER SET cp1251;");
}

void createDatabaseWithTarifi(const SqlClient& sql, const std::string& database, KeyLayout layout,
                              const std::vector<TarifiRow>& rows, const std::string& engine) {
    std::string script = "DROP DATABASE IF EXISTS `" + database + "`;\nCREATE DATABASE `" + database +
                         "` DEFAULT CHARACTER SET cp1251;\n" + createTarifiSql(database, layout, engine);
    // An empty row list writes no INSERT and leaves the table empty.
    constexpr std::size_t kBatch = 500;
    for (std::size_t from = 0; from < rows.size(); from += kBatch) {
        script += insertSql(database, rows, from, std::min(rows.size(), from + kBatch));
    }
    sql.run(script);
}

// Sorting by cell text makes the result independent of the server's row order. Text order means an
// id of "10" sorts before "9".
ResultRows tableContent(const SqlClient& sql, const std::string& database, const std::string& table) {
    ResultRows rows = sql.rows("SELECT * FROM `" + database + "`.`" + table + "`");
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Only the shared prefix is compared, so when all those rows match and the sizes differ, only the
// sizes are reported. Cells are shown as UTF-8 to keep the Cyrillic readable.
std::string contentDifference(const ResultRows& expected, const ResultRows& actual) {
    if (actual == expected) return "";
    auto join = [](const std::vector<std::string>& row) {
        std::string text;
        for (const std::string& cell : row) text += (text.empty() ? "" : " | ") + rtl::cp1251ToUtf8(cell);
        return text;
    };
    std::string text = std::to_string(actual.size()) + " rows, expected " + std::to_string(expected.size());
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        if (actual[i] == expected[i]) continue;
        return text + "; first difference at row " + std::to_string(i) + ":\n  expected: " + join(expected[i]) +
               "\n  actual:   " + join(actual[i]);
    }
    return text;
}

// COUNT(*) comes back as text, hence the comparison with "0".
bool tableExists(const SqlClient& sql, const std::string& database, const std::string& table) {
    return sql.value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema='" + database +
                     "' AND table_name='" + table + "'") != "0";
}

bool columnExists(const SqlClient& sql, const std::string& database, const std::string& column) {
    return sql.value("SELECT COUNT(*) FROM information_schema.columns WHERE table_schema='" + database +
                     "' AND table_name='tarifi' AND column_name='" + column + "'") != "0";
}

// CHECKSUM TABLE answers with one row of table name and checksum. Any other shape yields a fixed
// text that can never equal a real checksum.
std::string checksum(const SqlClient& sql, const std::string& databaseAndTable) {
    const ResultRows rows = sql.rows("CHECKSUM TABLE " + databaseAndTable);
    return rows.size() == 1 && rows[0].size() == 2 ? rows[0][1] : "no checksum";
}

std::string hexLiteral(const std::string& bytes) { return "X'" + rtl::hexText(bytes) + "'"; }

}  // namespace testing_support
