/*
 * Table-driven tests of mysql::chooseIdentity, which picks the positions of the result columns
 * that identify a row of baza.tarifi from the column definitions and the table's keys. Each
 * IdentityCase names its layout, which failures print, and the expected positions show the rules
 * the cases pin down: a primary key before another index, an auto-increment column when no key
 * exists, and otherwise every eligible column. Decimal, floating, BLOB and TEXT columns, columns
 * of other tables and index columns the query did not select never take part.
 */
#include "mysql/row_identity.h"

#include <gtest/gtest.h>

#include "column_builders.h"

namespace {

using mysql::ColumnDefinition;
using mysql::FieldType;
using mysql_test::column;
namespace flag = mysql::column_flag;

struct IdentityCase {
    std::string layout;
    std::vector<ColumnDefinition> columns;
    // As the layouts use it, the first list names the primary key's columns and the second an
    // index's; an empty first list means no primary key, and an empty index means no key at all.
    mysql::TableIndex index;
    // Positions into columns, in column order.
    std::vector<std::size_t> identity;
};

// Failures name the layout instead of dumping the case's bytes.
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.layout; }

class RowIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(RowIdentity, ChoosesTheColumnsThatNameTheRow) {
    const mysql::TargetTable target{"baza", "tarifi"};
    EXPECT_EQ(mysql::chooseIdentity(GetParam().columns, target, GetParam().index), GetParam().identity);
}

// Columns built without a table argument count as the target's, since the cases choose them; only
// those given "other" or an empty table are left out.
const ColumnDefinition kTarifa = column("tarifa", FieldType::VarString);
const ColumnDefinition kOpis = column("opis", FieldType::Blob, flag::kBlob);
const ColumnDefinition kStapka = column("stapka", FieldType::NewDecimal);
const ColumnDefinition kEm = column("em", FieldType::VarString);
const ColumnDefinition kDdv = column("ddv", FieldType::Tiny);
const ColumnDefinition kVazido = column("vazido", FieldType::Date);

// For example, with no key the eight columns tarifa, opis, stapka, em, ddv, f, vazido and j yield
// {0, 3, 4, 6}: opis and j are BLOBs, stapka is decimal and f is floating, so they are dropped. A
// primary key made only of stapka has nothing usable, so the choice falls through to tarifa and
// em, giving {1, 2}.
INSTANTIATE_TEST_SUITE_P(
    Layouts, RowIdentity,
    testing::Values(
        IdentityCase{"primary key",
                     {column("id", FieldType::Long, flag::kPrimaryKey), kTarifa, kStapka},
                     {{"id"}, {"id", "tarifa"}}, {0}},
        IdentityCase{"two-column primary key after other columns",
                     {kStapka, column("a", FieldType::Long), kEm, column("b", FieldType::VarString)},
                     {{"a", "b"}, {"a", "b"}}, {1, 3}},
        IdentityCase{"only a non-unique index", {kTarifa, kOpis, kStapka, kEm}, {{}, {"tarifa"}}, {0}},
        IdentityCase{"a two-column index, names differing in case",
                     {column("TAR1", FieldType::VarString), column("Tar2", FieldType::VarString), kEm},
                     {{}, {"tar1", "tar2"}}, {0, 1}},
        IdentityCase{"an auto-increment column without a key (MyISAM allows none)",
                     {kTarifa, column("n", FieldType::Long, flag::kAutoIncrement), kEm}, {}, {1}},
        IdentityCase{"no key: every column but BLOB, TEXT, decimal and floating",
                     {kTarifa, kOpis, kStapka, kEm, kDdv, column("f", FieldType::Double), kVazido,
                      column("j", FieldType::LongBlob)},
                     {}, {0, 3, 4, 6}},
        IdentityCase{"a decimal key column never takes part",
                     {kStapka, kTarifa, kEm}, {{}, {"stapka", "tarifa"}}, {1}},
        IdentityCase{"a key of decimal columns only falls through",
                     {kStapka, kTarifa, kEm}, {{"stapka"}, {"stapka"}}, {1, 2}},
        IdentityCase{"columns of a joined table are not the target's",
                     {kTarifa, column("tarifa", FieldType::VarString, 0, "other"), kEm,
                      column("expr", FieldType::LongLong, 0, "", "")},
                     {}, {0, 2}},
        IdentityCase{"an index over a column the query did not select", {kTarifa, kEm}, {{}, {"opis", "em"}}, {1}}));

}  // namespace
