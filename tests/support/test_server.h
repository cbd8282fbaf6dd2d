#pragma once
// The MariaDB server of a test run, and a database of its own for each test.
// The server is found through MYSQL_HOST, MYSQL_TCP_PORT and MYSQL_PWD, as set by
// scripts/test or `eval "$(scripts/testdb env DIR)"`.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mysql/command.h"
#include "mysql/connection.h"
#include "mysql/query.h"

namespace mysql_test {

// The account of the test server, without a database; nullopt (after a test
// failure naming what is missing) when the environment does not say where it is.
std::optional<mysql::ConnectParams> serverParams();

// The value of the first column of the first row, NULL as nullopt.
mysql::Cell scalar(mysql::TMyConnection& connection, const std::string& sql);

// How many statements the connection has sent so far (the server's session count,
// which includes the query asking for it).
long statementCount(mysql::TMyConnection& connection);

// Each test gets a database named after it, created empty before the test and
// dropped after it. `admin` is a connection of its own for setting up and checking;
// `connection` is the one under test, still closed, with the test's database.
class ServerTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void exec(const std::string& sql);  // on the admin connection
    mysql::Cell adminScalar(const std::string& sql) { return scalar(*admin, sql); }

    std::string database;
    std::unique_ptr<mysql::TMyConnection> admin;
    std::unique_ptr<mysql::TMyConnection> connection;
};

}  // namespace mysql_test

namespace mysql_test {

// Every row of a result as "a|b|NULL", for comparing whole tables.
std::vector<std::string> rowsAsText(mysql::TMyConnection& connection, const std::string& sql);

}  // namespace mysql_test
