/*
 * Runs TMyCommand against a live server through the fixture's connection, each test starting from
 * a fresh table t made in SetUp. Results are checked with count(), which asks adminScalar rather
 * than the command's own reading of the outcome. The tests cover how the command's text lines are
 * joined, running the same object again after a server error, binding named parameters, matched
 * and affected row counts, statements that warn or return rows, and the error for an unknown
 * parameter name.
 */
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "tests/support/test_server.h"

namespace {

class Command : public mysql_test::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A fatal failure in the base SetUp leaves no usable fixture, so the table is not created.
        if (HasFatalFailure()) return;
        // The table name carries the test's database explicitly, so exec does not rely on a
        // default database.
        exec("create table `" + database + "`.t (id int primary key, em varchar(3), cs decimal(5,2))");
    }
    // Counts rows of t matching a WHERE text; the default "1" counts every row, and an absent
    // scalar comes back as "NULL". For example, count("id=7") asks for the rows where id=7.
    std::string count(const std::string& where = "1") {
        return adminScalar("select count(*) from `" + database + "`.t where " + where).value_or("NULL");
    }
};

TEST_F(Command, RunsTheJoinedTextOnce) {
    // The lines are joined with CRLF. The second line loses its trailing blank and the empty third
    // line adds nothing, giving the two-line text checked next.
    mysql::TMyCommand insert(*connection, {"insert into t", "values (1, 'PCS', 5) ", ""});
    EXPECT_EQ(insert.SQL(), "insert into t\r\nvalues (1, 'PCS', 5)");
    insert.Execute();
    EXPECT_EQ(insert.RowsAffected(), 1u);
    EXPECT_EQ(count(), "1");
}

// The second Execute hits duplicate key 1062. After the row is deleted, the same command object
// must run again and insert one row.
TEST_F(Command, CanBeExecutedAgainAfterAnError) {
    mysql::TMyCommand insert(*connection, {"insert into t values (1, 'PCS', 5)"});
    insert.Execute();
    try {
        insert.Execute();
        FAIL() << "no duplicate-key error";
    } catch (const mysql::EMyError& e) {
        EXPECT_EQ(e.errorCode(), 1062);
        EXPECT_EQ(e.message(), "Duplicate entry '1' for key 'PRIMARY'");
    }
    exec("delete from `" + database + "`.t");
    insert.Execute();
    EXPECT_EQ(count(), "1");
}

// Three parameters are found from :id, :e and :st. Clear makes e a NULL, which must reach the
// server unquoted for "em is null" to match. The text "17.5" must land in the decimal column as
// 17.5.
TEST_F(Command, BindsParametersByPositionAndNullUnquoted) {
    mysql::TMyCommand insert(*connection, {"insert into t (id, em, cs)", "values (:id, :e, :st)"});
    ASSERT_EQ(insert.Params().Count(), 3u);
    insert.ParamByName("id").SetAsInteger(7);
    insert.ParamByName("e").Clear();
    insert.ParamByName("st").SetAsString("17.5");
    insert.Execute();
    EXPECT_EQ(count("id=7 and em is null and cs=17.5"), "1");
}

// The first update sets cs to the value it already has, so only matching, not changing, can count
// the row.
TEST_F(Command, UpdateThatChangesNothingStillCountsAsMatched) {
    exec("insert into `" + database + "`.t values (1, 'PCS', 5), (2, 'KGM', 5)");
    mysql::TMyCommand update(*connection, {"update t set cs=5 where id=1"});
    update.Execute();
    EXPECT_EQ(update.RowsMatched(), 1u);
    EXPECT_EQ(update.RowsAffected(), 1u);  // found-rows: matched, not changed

    mysql::TMyCommand all(*connection, {"update t set em='KGM'"});
    all.Execute();
    EXPECT_EQ(all.RowsMatched(), 2u);
}

// A warning (drop of a missing table, division by zero) or a returned result set must not make
// Execute throw.
TEST_F(Command, StatementsWithWarningsOrResultsDoNotFail) {
    mysql::TMyCommand drop(*connection, {"drop table if exists nosuch"});
    EXPECT_NO_THROW(drop.Execute());
    mysql::TMyCommand select(*connection, {"select 1/0, 'a'"});
    EXPECT_NO_THROW(select.Execute());
    // The connection is in step afterwards.
    EXPECT_EQ(mysql_test::scalar(*connection, "select 2"), "2");
}

// Looking up a name absent from the SQL throws rtl::Exception with the name in its message.
TEST_F(Command, MissingParameterIsNamed) {
    mysql::TMyCommand insert(*connection, {"insert into t (id) values (:id)"});
    try {
        insert.ParamByName("tar");
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.message(), "Parameter 'tar' not found");
    }
}

}  // namespace
