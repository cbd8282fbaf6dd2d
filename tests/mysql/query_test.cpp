/*
 * Tests TMyQuery against a live test server: each case builds a query from lines of SQL on the
 * fixture's connection, opens it, and checks cursor movement, row counts, NULL handling, field
 * lookup, parameter rebinding and the state left after a server error. Before each case the
 * fixture creates two tables in the test database, tarifa2020 with three rows and empty_one with
 * none, so every count and order below follows from those inserts.
 */
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "tests/support/test_server.h"

namespace {

class Query : public mysql_test::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // Stops when the base setup failed fatally, so no table is created without a usable
        // server.
        if (HasFatalFailure()) return;
        exec("create table `" + database + "`.tarifa2020 (tarifa varchar(10), em varchar(3), "
             "cs decimal(5,2) not null default '0.00', ddv tinyint(2) unsigned default '18')");
        exec("create table `" + database + "`.empty_one (a int)");
        // The em values are 'PCS', the empty string and NULL, in tarifa order, which
        // NullIsNotTheEmptyString tells apart; cs holds 0, 17.5 and 10.
        exec("insert into `" + database + "`.tarifa2020 values ('0101210000','PCS',0,5), "
             "('0101291000','',17.5,18), ('0101299000',NULL,10,18)");
    }
};

TEST_F(Query, WalksEveryFetchedRow) {
    mysql::TMyQuery dopolna(*connection, {"select *", "from tarifa2020", "order by tarifa"});
    dopolna.Open();
    EXPECT_TRUE(dopolna.Active());
    EXPECT_EQ(dopolna.RecordCount(), 3u);
    std::vector<std::string> seen;
    while (!dopolna.Eof()) {
        // "CS" finds the column cs because field names match regardless of case; the expected
        // strings show the decimal 17.50 read back as "17.5" and 0.00 as "0".
        seen.push_back(dopolna.FieldByName("tarifa").AsString() + "/" + dopolna.FieldByName("CS").AsString());
        dopolna.Next();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0101210000/0", "0101291000/17.5", "0101299000/10"}));
    // First rewinds a cursor that is already past its end, so the rows can be walked again without
    // reopening.
    dopolna.First();
    EXPECT_FALSE(dopolna.Eof());
    EXPECT_EQ(dopolna.FieldByName("tarifa").AsString(), "0101210000");
}

TEST_F(Query, EmptyResultIsPastItsEndAtOnce) {
    mysql::TMyQuery query(*connection, {"select * from empty_one"});
    query.Open();
    EXPECT_EQ(query.RecordCount(), 0u);
    EXPECT_TRUE(query.Eof());
    EXPECT_EQ(query.Columns().size(), 1u);
    EXPECT_TRUE(query.FieldByName("a").IsNull());
    // With no current row, Edit throws EDatabaseError, though the column list still comes from the
    // result's metadata.
    EXPECT_THROW(query.Edit(), mysql::EDatabaseError);
}

TEST_F(Query, NullIsNotTheEmptyString) {
    mysql::TMyQuery query(*connection, {"select em from tarifa2020 order by tarifa"});
    query.Open();
    EXPECT_FALSE(query.FieldByName("em").IsNull());
    query.Next();
    EXPECT_FALSE(query.FieldByName("em").IsNull());
    EXPECT_EQ(query.FieldByName("em").AsString(), "");
    query.Next();
    EXPECT_TRUE(query.FieldByName("em").IsNull());
    EXPECT_EQ(query.FieldByName("em").AsString(), "");
}

TEST_F(Query, OpeningAnOpenQueryDoesNothingButReopeningRunsItAgain) {
    mysql::TMyQuery query(*connection, {"select * from tarifa2020"});
    query.Open();
    exec("insert into `" + database + "`.tarifa2020 values ('0102', 'KGM', 1, 5)");
    // Open on an active query does not run it again, so the row inserted after the first Open is
    // not counted until Close and a fresh Open.
    query.Open();
    EXPECT_EQ(query.RecordCount(), 3u);
    query.Close();
    EXPECT_FALSE(query.Active());
    query.Open();
    EXPECT_EQ(query.RecordCount(), 4u);
}

TEST_F(Query, ClosingSendsNothing) {
    mysql::TMyQuery query(*connection, {"select * from tarifa2020"}, {.cachedUpdates = true});
    query.Open();
    query.Edit();
    query.FieldByName("em").SetAsString("KGM");
    query.Post();
    const long before = mysql_test::statementCount(*connection);
    query.Close();
    // The count query itself is the one statement added, so the posted cached edit was dropped on
    // Close, and the table still holds no 'KGM' row.
    EXPECT_EQ(mysql_test::statementCount(*connection), before + 1);  // only the count itself
    EXPECT_EQ(adminScalar("select count(*) from `" + database + "`.tarifa2020 where em='KGM'"), "0");
}

TEST_F(Query, ReopeningUsesTheCurrentParameterValue) {
    mysql::TMyQuery dopolna1(*connection, {"select *", "from tarifa2020", "where tarifa=:tar"});
    dopolna1.ParamByName("tar").SetAsString("0101291000");
    dopolna1.Open();
    ASSERT_EQ(dopolna1.RecordCount(), 1u);
    EXPECT_EQ(dopolna1.FieldByName("cs").AsString(), "17.5");
    dopolna1.Close();
    // The new value takes effect only at the next Open; '9999999999' matches no row, so the result
    // is empty and Eof at once.
    dopolna1.ParamByName("tar").SetAsString("9999999999");
    dopolna1.Open();
    EXPECT_EQ(dopolna1.RecordCount(), 0u);
    EXPECT_TRUE(dopolna1.Eof());
    dopolna1.Close();
    dopolna1.ParamByName("tar").SetAsString("0101299000");
    dopolna1.Open();
    EXPECT_EQ(dopolna1.FieldByName("ddv").AsInteger(), 18);
}

TEST_F(Query, FieldsAreFoundCaseInsensitivelyAndMissingOnesNamed) {
    mysql::TMyQuery query(*connection, {"select tarifa as Code from tarifa2020"});
    query.Open();
    // The alias Code replaces tarifa as the column name, so the lookup by tarifa fails with a
    // message naming the field that was asked for.
    EXPECT_EQ(&query.FieldByName("CODE"), &query.FieldByName("code"));
    try {
        query.FieldByName("tarifa");
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), "Field 'tarifa' not found");
    }
}

TEST_F(Query, ServerErrorLeavesTheQueryClosedAndReady) {
    mysql::TMyQuery query(*connection, {"select * from :tab"});
    query.ParamByName("tab").SetAsString("x");
    // After the thrown error the query is inactive, and a second query on the same connection
    // still runs.
    EXPECT_THROW(query.Open(), mysql::EMyError);  // FROM 'x' is a syntax error
    EXPECT_FALSE(query.Active());
    mysql::TMyQuery good(*connection, {"select 1"});
    good.Open();
    EXPECT_EQ(good.RecordCount(), 1u);
}

}  // namespace
