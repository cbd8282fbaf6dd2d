// A tariff update over rows whose values are built to break careless quoting and
// text handling: quotes, backslashes, NUL and other control bytes, Windows-1251
// Cyrillic, a 60,000-byte description, NULL in every nullable column, a code that
// is there three times. The columns the merge sets take the 2020 values; every
// other byte of every row stays as it was (compared through HEX()).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "rtl/hex_text.h"
#include "tests/reliability/program_runs.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"

namespace reliability {
namespace {

using testing_support::ResultRows;
using testing_support::SqlClient;
using Row = std::map<std::string, std::string>;  // column -> HEX of its text, or "NULL"

std::string hex(std::string_view bytes) { return rtl::hexText(bytes); }

// A string literal that carries any bytes, whatever the client does to its input.
std::string bytesLiteral(std::string_view bytes) { return "UNHEX('" + hex(bytes) + "')"; }

std::string everyByte(std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(i * 7 % 256);
    return text;
}

const tariffupdate::test::StagedRow& staged(std::size_t index) { return tariffupdate::test::embeddedRows().at(index); }

std::string code(std::size_t index) { return std::string(staged(index).code); }

// The description column is TEXT and the year flags are nullable, so that NULL and
// long values reach every kind of column the write-back compares or skips.
std::string createTarifi() {
    std::string sql = "DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1;\n"
                      "CREATE DATABASE baza DEFAULT CHARACTER SET cp1251;\n"
                      "CREATE TABLE baza.tarifi (id int NOT NULL AUTO_INCREMENT, tarifa varchar(10),\n"
                      " tar1 char(4), tar2 char(2), tar3 char(2), tar4 char(2), opis text,\n"
                      " stapka decimal(5,2), em varchar(3), ddv tinyint,\n";
    for (int year = 2006; year <= 2019; ++year) sql += " y" + std::to_string(year) + " int(1),\n";
    return sql + " vaziod date, vazido date, PRIMARY KEY (id), KEY (tarifa))\n"
                 " ENGINE=MyISAM DEFAULT CHARSET=cp1251;\n";
}

// tarifa, opis, stapka, em, ddv, y2019, vaziod: given as SQL expressions.
std::string insertRow(const std::string& tarifa, const std::string& opis, const std::string& stapka,
                      const std::string& em, const std::string& ddv, const std::string& y2019,
                      const std::string& vaziod) {
    return "INSERT INTO baza.tarifi (tarifa, tar1, opis, stapka, em, ddv, y2008, y2019, vaziod, vazido)"
           " VALUES (" + tarifa + ", LEFT(" + tarifa + ", 4), " + opis + ", " + stapka + ", " + em + ", " +
           ddv + ", 1, " + y2019 + ", " + vaziod + ", '2019-12-31');\n";
}

std::string hostileRows() {
    const std::string quotes = bytesLiteral(std::string("it's \"quoted\" \\' \\\\ \0 \r\n \x1A end", 30));
    const std::string cyrillic = bytesLiteral("\xF2\xE0\xF0\xE8\xF4\xE0 \xC0\xE1\xE2\xE3 \xFF\xB9");
    const std::string q = "'" + code(10) + "'";
    const std::string triple = "'" + code(20) + "'";
    std::string sql;
    sql += insertRow(q, quotes, "12.50", bytesLiteral("'\\\""), "18", "1", "'2010-05-05'");
    sql += insertRow(triple, cyrillic, "3.70", bytesLiteral("\xCA\xC3"), "5", "1", "'2011-01-01'");
    sql += insertRow(triple, quotes, "0.00", bytesLiteral(std::string("K\0G", 3)), "18", "0", "NULL");
    sql += insertRow(triple, "NULL", "75.00", "'PCS'", "NULL", "NULL", "'2012-02-29'");
    sql += insertRow("'" + code(30) + "'", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL");
    sql += insertRow("'" + code(40) + "'", bytesLiteral(everyByte(60000)), "5.00", "'KGM'", "18", "1",
                     "'2019-01-01'");
    sql += insertRow("'9900000001'", quotes, "1.00", bytesLiteral("\\\\\\"), "5", "1", "'2019-01-01'");
    sql += insertRow("NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL");
    // Every nullable column NULL, the code included.
    return sql + "UPDATE baza.tarifi SET tar1=NULL, y2008=NULL, vazido=NULL WHERE tarifa IS NULL OR tarifa='" +
           code(30) + "';\n";
}

std::map<std::string, Row> byId(const ResultRows& snapshot) {
    std::map<std::string, Row> rows;
    const auto& names = snapshot.at(0);
    for (std::size_t r = 1; r < snapshot.size(); ++r) {
        Row row;
        for (std::size_t c = 1; c < names.size(); ++c) row[names[c]] = snapshot[r].at(c - 1);
        rows[row.at("id")] = row;
    }
    return rows;
}

// The rate as a decimal(5,2) shows it: "12.5" -> "12.50".
std::string decimal52(std::string_view rate) {
    const int tenths = tariffupdate::test::rateTenths(rate);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "0";
}

// What the update must leave in a row that was there before it.
Row expectedAfter(const Row& before, const std::map<std::string, const tariffupdate::test::StagedRow*>& list) {
    Row expected = before;
    const bool kept2019 = before.at("y2019") == hex("1");
    expected["cs2019"] = kept2019 ? before.at("stapka") : hex("0.00");
    expected["em2019"] = kept2019 ? before.at("em") : "";
    expected["y2020"] = hex("0");
    const auto found = before.at("tarifa") == "NULL" ? list.end() : list.find(before.at("tarifa"));
    if (found != list.end()) {
        expected["stapka"] = hex(decimal52(found->second->rate));
        expected["em"] = hex(found->second->unit);
        expected["ddv"] = hex(found->second->vat);
        expected["y2020"] = hex("1");
        expected["vazido"] = hex("2020-12-31");
    }
    return expected;
}

class HostileData : public ::testing::Test {
protected:
    const testing_support::ServerAddress server_ = testing_support::serverFromEnvironment();
    const SqlClient sql_{server_};
};

TEST_F(HostileData, MergeChangesOnlyWhatItMeansToAndKeepsEveryOtherByte) {
    sql_.run(createTarifi() + hostileRows());
    const auto before = byId(tarifiSnapshot(sql_, "baza"));

    const auto run = runMaintenanceProgram("tariffupdate", server_, server_.port);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::map<std::string, const tariffupdate::test::StagedRow*> list;  // by HEX of the code
    for (const auto& row : tariffupdate::test::embeddedRows()) list[hex(row.code)] = &row;
    const auto after = byId(tarifiSnapshot(sql_, "baza"));
    std::set<std::string> codesBefore;
    for (const auto& [id, row] : before) {
        codesBefore.insert(row.at("tarifa"));
        ASSERT_TRUE(after.count(id)) << "row " << id << " is gone";
        for (const auto& [column, value] : expectedAfter(row, list)) {
            EXPECT_EQ(after.at(id).at(column), value) << "row " << id << ", column " << column;
        }
    }
    const std::size_t newCodes = list.size() - 4;  // the four list codes the table had
    EXPECT_EQ(after.size(), before.size() + newCodes);
    EXPECT_EQ(codesBefore.size(), 6u);  // five codes and NULL
}

// A 2019 row without unit or rate: its 2019 values go into NOT NULL columns, which
// a server in strict mode refuses for NULL. The update must still go through, keeping
// an empty unit and a zero rate aside, as a server without strict mode does.
TEST_F(HostileData, A2019RowWithoutUnitOrRateDoesNotStopTheUpdate) {
    sql_.run(createTarifi() + insertRow("'" + code(10) + "'", "'x'", "NULL", "NULL", "18", "1", "NULL") +
             insertRow("'" + code(11) + "'", "'y'", "NULL", "'KGM'", "18", "1", "NULL"));

    const auto run = runMaintenanceProgram("tariffupdate", server_, server_.port);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi WHERE y2020=1"),
              std::to_string(tariffupdate::test::embeddedRows().size()));
    const ResultRows kept = sql_.rows("SELECT cs2019, HEX(em2019) FROM baza.tarifi WHERE id <= 2 ORDER BY id");
    EXPECT_EQ(kept, (ResultRows{{"0.00", ""}, {"0.00", hex("KGM")}}));
}

}  // namespace
}  // namespace reliability
