/*
 * Table-driven tests of the free functions canonicalDecimal, sameValue, sqlValue and displayValue.
 * They use column definitions from column() and need no server. Each parameter struct pairs an
 * input with its expected result. sameValue is checked in both argument orders, so every case also
 * tests symmetry. The rejected decimals and the quoted number-column cases pin down which text may
 * go into SQL bare.
 */
#include "mysql/field_value.h"

#include <gtest/gtest.h>

#include "column_builders.h"

namespace {

using mysql::Cell;
using mysql::FieldType;
using mysql_test::column;

// A canonical of nullopt means the text must be refused as a number.
struct DecimalCase {
    std::string text;
    std::optional<std::string> canonical;
};

class CanonicalDecimal : public testing::TestWithParam<DecimalCase> {};

// Leading zeros, trailing fractional zeros and a bare point go. "007.10" becomes "7.1", ".5"
// becomes "0.5", "+2." becomes "2", and "-0.00" loses its sign and becomes "0".
TEST_P(CanonicalDecimal, HasAPointAndNoTrailingZeros) {
    EXPECT_EQ(mysql::canonicalDecimal(GetParam().text), GetParam().canonical);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, CanonicalDecimal,
    testing::Values(DecimalCase{"17.50", "17.5"}, DecimalCase{"0.00", "0"}, DecimalCase{"10.00", "10"},
                    DecimalCase{"-0.50", "-0.5"}, DecimalCase{"-0.00", "0"}, DecimalCase{"5", "5"},
                    DecimalCase{"100", "100"}, DecimalCase{"007.10", "7.1"}, DecimalCase{".5", "0.5"},
                    DecimalCase{"+2.", "2"}, DecimalCase{"75.000", "75"},
                    // Anything else would go into SQL text unquoted, so it is no number.
                    DecimalCase{"", std::nullopt}, DecimalCase{"-", std::nullopt}, DecimalCase{".", std::nullopt},
                    DecimalCase{"1.2.3", std::nullopt}, DecimalCase{"1e5", std::nullopt},
                    DecimalCase{"5 ", std::nullopt}, DecimalCase{"1;drop", std::nullopt},
                    DecimalCase{"--1", std::nullopt}));

// same is the expected answer for a and b of the given column type.
struct CompareCase {
    FieldType type;
    Cell a, b;
    bool same;
};

class SameValue : public testing::TestWithParam<CompareCase> {};

// Both orders are checked, so a one-sided comparison would fail.
TEST_P(SameValue, ComparesByType) {
    const auto c = column("x", GetParam().type);
    EXPECT_EQ(mysql::sameValue(c, GetParam().a, GetParam().b), GetParam().same);
    EXPECT_EQ(mysql::sameValue(c, GetParam().b, GetParam().a), GetParam().same);
}

// Decimals, doubles and integers compare by value ("05" equals "5"). Dates and datetimes compare
// as dates, so "2020-1-1 0:0:0" equals the padded form. A String column compares text even when it
// looks numeric.
INSTANTIATE_TEST_SUITE_P(
    Values, SameValue,
    testing::Values(
        CompareCase{FieldType::NewDecimal, "5.00", "5", true}, CompareCase{FieldType::NewDecimal, "12.50", "12.5", true},
        CompareCase{FieldType::NewDecimal, "5.00", "5.01", false}, CompareCase{FieldType::Double, "17.5", "17.50", true},
        CompareCase{FieldType::Long, "05", "5", true}, CompareCase{FieldType::Tiny, "18", "5", false},
        CompareCase{FieldType::LongLong, "18446744073709551615", "18446744073709551615", true},
        CompareCase{FieldType::Date, "2020-12-31", "2020-12-31", true},
        CompareCase{FieldType::Date, "2020-12-31", "2020-12-30", false},
        CompareCase{FieldType::DateTime, "2020-01-01 00:00:00", "2020-1-1 0:0:0", true},
        // Text by bytes: no case folding, trailing blanks count.
        CompareCase{FieldType::VarString, "PCS", "PCS", true}, CompareCase{FieldType::VarString, "PCS", "pcs", false},
        CompareCase{FieldType::VarString, "PCS", "PCS ", false}, CompareCase{FieldType::String, "5.00", "5", false},
        // NULL is distinct from every value, "" and 0 included.
        CompareCase{FieldType::VarString, std::nullopt, "", false}, CompareCase{FieldType::NewDecimal, std::nullopt, "0", false},
        CompareCase{FieldType::Long, std::nullopt, std::nullopt, true}));

// sql is the exact text expected for the cell in a statement.
struct SqlValueCase {
    FieldType type;
    Cell value;
    std::string sql;
};

class SqlValue : public testing::TestWithParam<SqlValueCase> {};

TEST_P(SqlValue, IsWrittenByType) {
    EXPECT_EQ(mysql::sqlValue(column("x", GetParam().type), GetParam().value, false), GetParam().sql);
}

// Quotes and backslashes in text are escaped with a backslash, and number-like text in a text
// column stays quoted. Numbers go bare and canonical ("018" becomes 18), dates are zero-padded
// ("2020-1-5" becomes '2020-01-05'), and NULL is the bare word.
INSTANTIATE_TEST_SUITE_P(
    Values, SqlValue,
    testing::Values(
        SqlValueCase{FieldType::VarString, "O'Brien\\", "'O\\'Brien\\\\'"},
        SqlValueCase{FieldType::VarString, "12.50", "'12.50'"},
        SqlValueCase{FieldType::NewDecimal, "12.50", "12.5"}, SqlValueCase{FieldType::NewDecimal, "0.00", "0"},
        SqlValueCase{FieldType::Float, "1.5e+20", "1.5e+20"}, SqlValueCase{FieldType::Tiny, "018", "18"},
        SqlValueCase{FieldType::LongLong, "-7", "-7"}, SqlValueCase{FieldType::Date, "2020-12-31", "'2020-12-31'"},
        SqlValueCase{FieldType::Date, "2020-1-5", "'2020-01-05'"},
        SqlValueCase{FieldType::DateTime, "2020-12-31 23:59:01", "'2020-12-31 23:59:01'"},
        SqlValueCase{FieldType::Timestamp, "2020-12-31 23:59:01.250", "'2020-12-31 23:59:01.250'"},
        SqlValueCase{FieldType::NewDecimal, std::nullopt, "NULL"}, SqlValueCase{FieldType::VarString, std::nullopt, "NULL"},
        // Text in a number column never goes out unquoted.
        SqlValueCase{FieldType::NewDecimal, "1; DROP TABLE t", "'1; DROP TABLE t'"},
        SqlValueCase{FieldType::Long, "1 OR 1=1", "'1 OR 1=1'"}));

// Only the decimal column is shown canonical; the same text in a text column and a date stay
// exactly as received.
TEST(DisplayValue, NumbersCanonicalOtherTextAsSent) {
    EXPECT_EQ(mysql::displayValue(column("cs", FieldType::NewDecimal), "17.50"), "17.5");
    EXPECT_EQ(mysql::displayValue(column("cs", FieldType::NewDecimal), "0.00"), "0");
    EXPECT_EQ(mysql::displayValue(column("em", FieldType::VarString), "17.50"), "17.50");
    EXPECT_EQ(mysql::displayValue(column("d", FieldType::Date), "2020-01-01"), "2020-01-01");
}

}  // namespace
