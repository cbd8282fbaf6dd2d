// The tariff scenarios the reliability runs start from: a tarifi with nullable columns
// as some customers' databases have it, filled from codes of the 2020 list.
#include <sstream>

#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"

namespace testing_support {
namespace {

std::string yearColumns(int last, const char* definition) {
    std::string text;
    for (int year = 2006; year <= last; ++year) {
        text += "  `y" + std::to_string(year) + "` int(1) " + definition + ",\n";
    }
    return text;
}

// The shape of the application's tariff table: a surrogate key, so that the row
// write-back identifies rows by it, and an index on the code for the lookups.
std::string createTarifi(const std::string& database, bool updated) {
    return "CREATE TABLE `" + database + "`.`tarifi` (\n"
           "  `id` int(11) NOT NULL AUTO_INCREMENT,\n"
           "  `tarifa` varchar(10) DEFAULT NULL,\n"
           "  `tar1` char(4) DEFAULT NULL, `tar2` char(2) DEFAULT NULL,\n"
           "  `tar3` char(2) DEFAULT NULL, `tar4` char(2) DEFAULT NULL,\n"
           "  `opis` varchar(255) DEFAULT NULL,\n"
           "  `stapka` decimal(5,2) DEFAULT NULL,\n"
           "  `em` varchar(3) DEFAULT NULL,\n"
           "  `ddv` tinyint(4) DEFAULT NULL,\n" +
           yearColumns(updated ? 2020 : 2019, "DEFAULT 0") +
           "  `vaziod` date DEFAULT NULL, `vazido` date DEFAULT NULL,\n" +
           (updated ? "  `cs2019` decimal(5,2) NOT NULL, `em2019` char(3) NOT NULL,\n" : "") +
           "  PRIMARY KEY (`id`), KEY `tarifa` (`tarifa`)\n"
           ") ENGINE=MyISAM DEFAULT CHARSET=cp1251;\n";
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// One row of the 2019 table; every value derives from i, so the fixture is the same
// each time it is built.
std::string rowValues(const std::string& code, std::size_t i) {
    const std::string opis = i % 13 == 0 ? "NULL" : quoted("\xEE\xEF\xE8\xF1 " + code);  // "опис"
    // NULL units only outside the 2019 tariff, whose units are copied into a NOT NULL column.
    const std::string unit = i % 30 == 3 ? "NULL" : quoted(i % 2 == 0 ? "KGM" : "PCS");
    const std::string ddv = i % 17 == 0 ? "NULL" : (i % 3 == 0 ? "5" : "18");
    std::string years;
    for (int year = 2006; year <= 2019; ++year) {
        const bool member = year == 2019 ? i % 10 != 3 : (i + static_cast<std::size_t>(year)) % 4 != 0;
        years += member ? "1," : "0,";
    }
    const std::string vazido = i % 19 == 0 ? "NULL" : "'2019-12-31'";
    return "(" + quoted(code) + "," + quoted(code.substr(0, 4)) + "," + quoted(code.substr(4, 2)) + "," +
           quoted(code.substr(6, 2)) + "," + quoted(code.substr(8, 2)) + "," + opis + "," +
           std::to_string(i % 7 * 5) + "." + std::to_string(i % 2 * 5) + "," + unit + "," + ddv + "," +
           years + "'20" + (i % 5 == 0 ? "08" : "19") + "-01-01'," + vazido + ")";
}

std::string scenarioRows(const std::string& database) {
    const auto& staged = tariffupdate::test::embeddedRows();
    std::vector<std::string> codes;
    for (std::size_t i = 0; i < staged.size(); i += 5) codes.emplace_back(staged[i].code);
    for (std::size_t i = 0; i < staged.size(); i += 250) codes.emplace_back(staged[i].code);  // twice
    codes.emplace_back(staged[5].code);  // three times, with the one above
    codes.emplace_back(staged[5].code);
    for (int i = 0; i < 40; ++i) codes.push_back("99" + std::to_string(10000000 + i * 7919));  // not in 2020
    std::ostringstream sql;
    sql << "INSERT INTO `" << database << "`.`tarifi` (tarifa, tar1, tar2, tar3, tar4, opis, stapka, em, ddv, ";
    for (int year = 2006; year <= 2019; ++year) sql << "y" << year << ", ";
    sql << "vaziod, vazido) VALUES\n";
    for (std::size_t i = 0; i < codes.size(); ++i) {
        sql << (i == 0 ? "" : ",\n") << rowValues(codes[i], i);
    }
    sql << ";\n";
    return sql.str();
}

// Rows of codes not in the list, each just above a listed code ("01012100" "X3"
// after "0101210000"), in statements of a few thousand rows.
std::string paddingRows(const std::string& database, std::size_t count) {
    const auto& staged = tariffupdate::test::embeddedRows();
    std::ostringstream sql;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 4000 == 0) {
            sql << (i == 0 ? "" : ";\n") << "INSERT INTO `" << database
                << "`.`tarifi` (tarifa, tar1, tar2, tar3, tar4, opis, stapka, em, ddv, ";
            for (int year = 2006; year <= 2019; ++year) sql << "y" << year << ", ";
            sql << "vaziod, vazido) VALUES\n";
        } else {
            sql << ",\n";
        }
        const std::string code = std::string(staged[i % staged.size()].code).substr(0, 8) + "X" +
                                 std::to_string(i / staged.size());
        sql << rowValues(code, i);
    }
    sql << ";\n";
    return sql.str();
}

// A table that an earlier run has already brought to 2020: a few rows of its own,
// and every code of the list with y2020 = 1, as a complete update leaves it.
std::string updatedTarifi(const std::string& database) {
    std::string sql = createTarifi(database, true) + "INSERT INTO `" + database +
                      "`.`tarifi` (tarifa, opis, stapka, em, ddv, y2019, y2020, cs2019, em2019) VALUES\n";
    for (int i = 0; i < 10; ++i) {
        sql += std::string(i == 0 ? "" : ",\n") + "('01012100" + std::to_string(10 + i) +
               "','x',5.00,'KGM',18,1,1,3.00,'PCS')";
    }
    for (const auto& listed : tariffupdate::test::embeddedRows()) {
        sql += ",\n('" + std::string(listed.code) + "','x',1.00,'KGM',18,0,1,0,'')";
    }
    return sql + ";\n";
}

}  // namespace

void createTariffFixture(const SqlClient& sql, TariffScenario scenario) {
    std::string script = "DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1;\n"
                         "CREATE DATABASE baza DEFAULT CHARACTER SET cp1251;\n";
    if (scenario == TariffScenario::PrimaryOnly) {
        script += createTarifi("baza", false) + scenarioRows("baza");
    } else if (scenario == TariffScenario::PrimaryManyRows) {
        script += createTarifi("baza", false) + scenarioRows("baza") + paddingRows("baza", 24000);
    } else {
        script += "CREATE DATABASE baza1 DEFAULT CHARACTER SET cp1251;\n" + updatedTarifi("baza") +
                  createTarifi("baza1", false) + scenarioRows("baza1");
    }
    sql.run(script);
}

ResultRows tarifiSnapshot(const SqlClient& sql, const std::string& database) {
    const ResultRows columns = sql.rows(
        "SELECT column_name FROM information_schema.columns WHERE table_schema='" + database +
        "' AND table_name='tarifi' ORDER BY ordinal_position");
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // CONCAT gives a number's text ("12.50"): HEX of a number would show its integer part only.
        select += (i == 0 ? "" : ", ") + std::string("COALESCE(HEX(CONCAT(`") + columns[i][0] + "`)), 'NULL')";
    }
    ResultRows rows = sql.rows(select + " FROM `" + database + "`.`tarifi` ORDER BY id");
    rows.insert(rows.begin(), {"columns:"});
    for (const auto& column : columns) rows.front().push_back(column[0]);
    return rows;
}

}  // namespace testing_support
