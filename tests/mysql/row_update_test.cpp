/*
 * Tests the steps of writing back an edited row: changedColumns compares a fetched row with its
 * edited copy column by column, targetOf finds the one table that the changed columns belong to,
 * and buildUpdateStatement turns a RowUpdate into UPDATE text. A RowUpdate holds both rows, the
 * changed positions, the identity positions and the target. kTarifi and kFetched are shared by the
 * cases, and every position indexes both of them.
 */
#include "mysql/row_update.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "column_builders.h"
#include "mysql/net/errors.h"

namespace {

using mysql::FieldType;
using mysql::Row;
using mysql_test::column;

// The columns of "select * from tarifi" in a small tariff table.
const std::vector<mysql::ColumnDefinition> kTarifi = {
    column("tarifa", FieldType::VarString), column("opis", FieldType::Blob, mysql::column_flag::kBlob),
    column("stapka", FieldType::NewDecimal), column("em", FieldType::VarString), column("ddv", FieldType::Tiny),
    column("y2020", FieldType::Long), column("vazido", FieldType::Date)};

// The seven values line up with kTarifi by position, and the last date is NULL.
const Row kFetched = {"0101210000", "\xEA\xEE\xED\xE8", "5.00", "PCS", "18", "0", std::nullopt};

struct ChangeCase {
    std::string what;
    Row edited;
    std::vector<std::size_t> changed;
};

class ChangedColumns : public testing::TestWithParam<ChangeCase> {};

// Numbers are compared as numbers, so "5" equals "5.00" and "018" equals "18", while text is
// compared byte for byte, so "pcs" differs from "PCS", and a value replaced by NULL counts as
// changed.
TEST_P(ChangedColumns, ListsOnlyColumnsThatDifferByType) {
    EXPECT_EQ(mysql::changedColumns(kTarifi, kFetched, GetParam().edited), GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ChangedColumns,
    testing::Values(
        ChangeCase{"nothing", kFetched, {}},
        ChangeCase{"same numbers written differently",
                   {"0101210000", "\xEA\xEE\xED\xE8", "5", "PCS", "018", "0", std::nullopt}, {}},
        ChangeCase{"the merge's five columns",
                   {"0101210000", "\xEA\xEE\xED\xE8", "12.5", "KGM", "5", "1", "2020-12-31"}, {2, 3, 4, 5, 6}},
        ChangeCase{"text differing only in case", {"0101210000", "\xCA\xCE\xCD\xC8", "5.00", "pcs", "18", "0", std::nullopt},
                   {1, 3}},
        ChangeCase{"a value set to NULL", {"0101210000", std::nullopt, "5.00", "PCS", "18", "0", std::nullopt}, {1}}));

TEST(UpdateStatement, SetsChangedColumnsInResultOrderAndSelectsByIdentity) {
    const Row edited = {"0101210000", "\xEA\xEE\xED\xE8", "12.50", "KG'M", "5", "1", "2020-12-31"};
    // The changed positions are sorted before the build so that SET follows the result's column
    // order: stapka, em, vazido. WHERE takes the identity columns' fetched values, so em stays
    // 'PCS' rather than the edited value, and the NULL date becomes IS NULL; the decimal 12.50 is
    // written unquoted as 12.5.
    mysql::RowUpdate update{kTarifi, kFetched, edited, {6, 2, 3}, {0, 3, 6}, {"baza", "tarifi"}};
    std::sort(update.changed.begin(), update.changed.end());
    EXPECT_EQ(mysql::buildUpdateStatement(update, false),
              "UPDATE `baza`.`tarifi` SET `stapka`=12.5, `em`='KG\\'M', `vazido`='2020-12-31' "
              "WHERE `tarifa`='0101210000' AND `em`='PCS' AND `vazido` IS NULL");
    // The flag changes only how the quote inside KG'M is escaped: false puts a backslash before
    // it, and true doubles it.
    EXPECT_EQ(mysql::buildUpdateStatement(update, true),
              "UPDATE `baza`.`tarifi` SET `stapka`=12.5, `em`='KG''M', `vazido`='2020-12-31' "
              "WHERE `tarifa`='0101210000' AND `em`='PCS' AND `vazido` IS NULL");
}

TEST(UpdateStatement, QuotesNamesAndUsesTheOriginalColumnName) {
    // The column is fetched under the alias "alias", but SET and WHERE use its orgName, a backtick
    // in the table name is doubled, and the empty schema is left out of the target.
    auto renamed = column("alias", FieldType::VarString, 0, "odd`table", "");
    renamed.orgName = "real name";
    const std::vector<mysql::ColumnDefinition> columns = {renamed};
    const Row fetched = {"a"}, edited = {"b"};
    const mysql::RowUpdate update{columns, fetched, edited, {0}, {0}, {"", "odd`table"}};
    EXPECT_EQ(mysql::buildUpdateStatement(update, false),
              "UPDATE `odd``table` SET `real name`='b' WHERE `real name`='a'");
}

TEST(UpdateTarget, IsTheTableOfTheChangedColumns) {
    // Both columns come from the builder's default table, so the target is baza.tarifi.
    const auto target = mysql::targetOf(kTarifi, {2, 3});
    EXPECT_EQ(target.schema, "baza");
    EXPECT_EQ(target.table, "tarifi");

    const std::vector<mysql::ColumnDefinition> joined = {kTarifi[0], column("x", FieldType::Long, 0, "other"),
                                                         column("sum", FieldType::LongLong, 0, "", "")};
    // A change that spans the target's column and a column of "other" throws, and so does a change
    // only to a column with no table.
    EXPECT_THROW(mysql::targetOf(joined, {0, 1}), mysql::EDatabaseError);
    EXPECT_THROW(mysql::targetOf(joined, {2}), mysql::EDatabaseError);
}

}  // namespace
