/*
 * Tests TField over a RecordBuffer with no server. column() builds the definitions, and each field
 * reads its cell by index from the fixture's row. Fields can be set only once the record has an
 * edited copy, and every change goes to that copy.
 */
#include "mysql/field.h"

#include <gtest/gtest.h>

#include "column_builders.h"
#include "mysql/net/errors.h"

namespace {

using mysql::FieldType;
using mysql_test::column;

class FieldOnARecord : public testing::Test {
protected:
    // The cells in order are decimal text, empty text, NULL (nullopt) and a tiny integer, one for
    // each field below.
    mysql::Row row{"17.50", "", std::nullopt, "18"};
    // The buffer starts with no edited copy, which is why the first SetAsString in the edit test
    // throws.
    mysql::RecordBuffer record{&row, std::nullopt};
    const mysql::ColumnDefinition cs = column("cs", FieldType::NewDecimal);
    const mysql::ColumnDefinition em = column("em", FieldType::VarString);
    const mysql::ColumnDefinition opis = column("opis", FieldType::VarString);
    const mysql::ColumnDefinition ddv = column("ddv", FieldType::Tiny);
    mysql::TField rate{cs, 0, record}, unit{em, 1, record}, text{opis, 2, record}, vat{ddv, 3, record};
};

// The decimal reads back canonical ("17.50" gives "17.5"). NULL reads as 0 through AsInteger. A
// decimal read as an integer throws.
TEST_F(FieldOnARecord, ShowsNullApartFromEmptyText) {
    EXPECT_EQ(rate.AsString(), "17.5");
    EXPECT_FALSE(unit.IsNull());
    EXPECT_EQ(unit.AsString(), "");
    EXPECT_TRUE(text.IsNull());
    EXPECT_EQ(vat.AsInteger(), 18);
    EXPECT_EQ(text.AsInteger(), 0);
    EXPECT_THROW(rate.AsInteger(), rtl::Exception);
}

// After the row is copied into edited, clearing rate, setting three cells and a NULL cell of the
// copy leaves the fetched row exactly as it was.
TEST_F(FieldOnARecord, ChangesOnlyTheEditedCopy) {
    EXPECT_THROW(unit.SetAsString("KGM"), mysql::EDatabaseError);
    record.edited = row;
    unit.SetAsString("KGM");
    text.SetAsString("x");
    vat.SetAsInteger(5);
    rate.Clear();
    EXPECT_EQ(unit.AsString(), "KGM");
    EXPECT_TRUE(rate.IsNull());
    EXPECT_EQ(row, (mysql::Row{"17.50", "", std::nullopt, "18"}));
    EXPECT_EQ(*record.edited, (mysql::Row{std::nullopt, "KGM", "x", "5"}));
}

// A decimal comma and trailing SQL are refused for number columns; a plain "12.5" is accepted.
TEST_F(FieldOnARecord, RefusesTextThatIsNoValueOfANumberColumn) {
    record.edited = row;
    EXPECT_THROW(rate.SetAsString("12,5"), rtl::Exception);
    EXPECT_THROW(vat.SetAsString("5; drop table t"), rtl::Exception);
    rate.SetAsString("12.5");
    EXPECT_EQ(rate.AsString(), "12.5");
}

// A default RecordBuffer has no row, so any field reads as NULL and as empty text.
TEST(FieldWithoutRow, ReadsAsNull) {
    mysql::RecordBuffer empty;
    const auto c = column("tarifa", FieldType::VarString);
    mysql::TField field(c, 0, empty);
    EXPECT_TRUE(field.IsNull());
    EXPECT_EQ(field.AsString(), "");
}

}  // namespace
