/*
 * Checks TMyConnection against a live server: it logs in lazily on first use, switches databases,
 * closes and logs in again, passes server errors through unchanged, and caches each table's index
 * list. Every test starts with the fixture's connection not yet connected. Results are read
 * through scalar() on that connection or adminScalar from outside it. statementCount counts its
 * own query, as the first test after login shows with a count of 1, and the index test relies on
 * this.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "mysql/net/errors.h"
#include "tests/support/test_server.h"

namespace {

using mysql_test::scalar;

class Connection : public mysql_test::ServerTest {};

// Opening the query is what logs in; the column is named by its expression text.
TEST_F(Connection, OpensOnFirstUseOfAQuery) {
    EXPECT_FALSE(connection->Connected());
    mysql::TMyQuery query(*connection, {"select DATABASE()"});
    query.Open();
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(query.FieldByName("DATABASE()").AsString(), database);
}

// The unqualified table name resolves to the test database, which the login selected.
TEST_F(Connection, OpensOnFirstUseOfAStatement) {
    mysql::TMyCommand create(*connection, {"create table t (a int)"});
    create.Execute();
    EXPECT_TRUE(connection->Connected());
    EXPECT_EQ(adminScalar("select count(*) from information_schema.tables where table_schema='" + database + "'"), "1");
}

TEST_F(Connection, SendsNothingAfterLoginAndKeepsTheServerCharacterSet) {
    // The first statement is the session's first question: no SET NAMES or other
    // set-up statement went before it.
    EXPECT_EQ(mysql_test::statementCount(*connection), 1);
    // Equal client, results and server character sets show that no SET NAMES was sent. An
    // autocommit of 1 shows the session's defaults were left alone.
    EXPECT_EQ(scalar(*connection, "select @@character_set_client = @@character_set_server and "
                                  "@@character_set_results = @@character_set_server"),
              "1");
    EXPECT_EQ(scalar(*connection, "select @@autocommit"), "1");
}

// An unchanged CONNECTION_ID proves the switch happened on the open session, not through a new
// login.
TEST_F(Connection, SetDatabaseSwitchesTheOpenConnectionWithoutReconnecting) {
    exec("CREATE DATABASE IF NOT EXISTS `" + database + "_1`");
    connection->Open();
    const auto id = scalar(*connection, "select CONNECTION_ID()");
    connection->SetDatabase(database + "_1");
    EXPECT_EQ(connection->Database(), database + "_1");
    EXPECT_EQ(scalar(*connection, "select DATABASE()"), database + "_1");
    EXPECT_EQ(scalar(*connection, "select CONNECTION_ID()"), id);
    exec("DROP DATABASE `" + database + "_1`");
}

// SetDatabase on a closed connection does not connect. The next use logs in straight into the new
// database.
TEST_F(Connection, SetDatabaseWhileClosedIsUsedAtLogin) {
    exec("CREATE DATABASE IF NOT EXISTS `" + database + "_1`");
    connection->SetDatabase(database + "_1");
    EXPECT_FALSE(connection->Connected());
    EXPECT_EQ(scalar(*connection, "select DATABASE()"), database + "_1");
    exec("DROP DATABASE `" + database + "_1`");
}

// The server's error 1049 is passed through. Database() and the server's DATABASE() both still
// name the old database.
TEST_F(Connection, SetDatabaseToAMissingOneFailsAndKeepsTheOldOne) {
    connection->Open();
    try {
        connection->SetDatabase("no_such_database_here");
        FAIL() << "switched to a missing database";
    } catch (const mysql::EMyError& e) {
        EXPECT_EQ(e.errorCode(), 1049);
        EXPECT_EQ(e.message(), "Unknown database 'no_such_database_here'");
    }
    EXPECT_EQ(connection->Database(), database);
    EXPECT_EQ(scalar(*connection, "select DATABASE()"), database);
}

// The connection ids are compared as strings, and a new id after the next use proves a fresh
// login.
TEST_F(Connection, CloseQuitsAndTheNextUseLogsInAgain) {
    connection->Open();
    const auto first = scalar(*connection, "select CONNECTION_ID()").value();
    connection->Close();
    EXPECT_FALSE(connection->Connected());
    connection->Close();  // closing a closed connection does nothing
    // The quit is not waited for, so the server may take a moment to end the session.
    const std::string stillThere = "select count(*) from information_schema.processlist where id=" + first;
    // Polls for at most 50 rounds of 20 ms, about one second, for the session to leave the process
    // list.
    for (int i = 0; i < 50 && adminScalar(stillThere) != "0"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(adminScalar(stillThere), "0");
    EXPECT_NE(scalar(*connection, "select CONNECTION_ID()").value(), first);
    EXPECT_TRUE(connection->Connected());
}

// A second Open must not start a new session, so the id stays the same.
TEST_F(Connection, OpenOnAnOpenConnectionDoesNothing) {
    connection->Open();
    const auto id = scalar(*connection, "select CONNECTION_ID()");
    connection->Open();
    EXPECT_EQ(scalar(*connection, "select CONNECTION_ID()"), id);
}

// Code 1146 and the server's own message text reach the caller untouched.
TEST_F(Connection, ServerErrorsArriveUnchanged) {
    try {
        connection->Execute("select * from nosuch");
        FAIL() << "no error";
    } catch (const mysql::EMyError& e) {
        EXPECT_EQ(e.errorCode(), 1146);
        EXPECT_EQ(e.message(), "Table '" + database + ".nosuch' doesn't exist");
    }
    // The connection stays usable after a statement error.
    EXPECT_EQ(scalar(*connection, "select 1"), "1");
}

// A login refused with 1049 leaves the connection marked not connected.
TEST_F(Connection, LoginToAMissingDatabaseFails) {
    auto params = connection->Params();
    params.database = "no_such_database_here";
    mysql::TMyConnection missing(params);
    try {
        missing.Open();
        FAIL() << "no error";
    } catch (const mysql::EMyError& e) {
        EXPECT_EQ(e.errorCode(), 1049);
        EXPECT_EQ(e.message(), "Unknown database 'no_such_database_here'");
    }
    EXPECT_FALSE(missing.Connected());
}

// The primary key lists only a. The indexed list is the primary key, then c and b in the key's own
// order. The second IndexOf returns the same object, and the count rises by just 1, the count
// query itself, so no statement was sent to read the index again.
TEST_F(Connection, IndexListIsReadOncePerTable) {
    exec("create table `" + database + "`.t (a int primary key, b int, c int, d int, key (c, b))");
    connection->Open();
    const auto& index = connection->IndexOf(database, "t");
    EXPECT_EQ(index.primaryKey, std::vector<std::string>{"a"});
    EXPECT_EQ(index.indexed, (std::vector<std::string>{"a", "c", "b"}));
    const long before = mysql_test::statementCount(*connection);
    EXPECT_EQ(&connection->IndexOf(database, "t"), &index);
    EXPECT_EQ(mysql_test::statementCount(*connection), before + 1);
}

}  // namespace
