/*
 * Connects Google Test tests to a MariaDB server. serverParams reads the server address from the
 * environment. ServerTest::SetUp names a database after the current test, recreates it through
 * `admin`, and prepares `connection` bound to it. TearDown releases `connection` first, then drops
 * the database through `admin`. scalar, statementCount and rowsAsText read results for assertions.
 */
#include "tests/support/test_server.h"
#include "tests/support/server_env.h"

#include <cctype>
#include <cstdlib>

namespace mysql_test {

namespace {

// "Suite/Name/3" -> "t_suite_name_3", within MySQL's 64-character limit with room for a suffix.
std::string databaseNameForCurrentTest() {
    // Null outside a running test, so this may be called only from a test's setup or body.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("t_") + info->test_suite_name() + "_" + info->name();
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    }
    return name.substr(0, 60);  // room for a second database "<name>_1"
}

}  // namespace

std::optional<mysql::ConnectParams> serverParams() {
    try {
        const testing_support::ServerAddress server = testing_support::serverFromEnvironment();
        mysql::ConnectParams params;
        params.host = server.host;
        params.port = server.port;
        params.user = "root";
        params.password = server.password;
        return params;
    } catch (const std::exception& missing) {
        ADD_FAILURE() << missing.what();
        return std::nullopt;
    }
}

mysql::Cell scalar(mysql::TMyConnection& connection, const std::string& sql) {
    const auto result = connection.Execute(sql);
    // An empty result or a row without columns also yields nullopt, just as a NULL cell does.
    if (result.rows.empty() || result.rows[0].empty()) return std::nullopt;
    return result.rows[0][0];
}

long statementCount(mysql::TMyConnection& connection) {
    const auto result = connection.Execute("SHOW SESSION STATUS LIKE 'Questions'");
    // Throws when there is no row or column (at), when the value is NULL (value), or when the text
    // is not a number (stol).
    return std::stol(result.rows.at(0).at(1).value());
}

void ServerTest::SetUp() {
    const auto params = serverParams();
    // A fatal failure in SetUp skips the test body. TearDown still runs and returns early because
    // `admin` is unset.
    if (!params) GTEST_FAIL() << "no test server";
    database = databaseNameForCurrentTest();
    admin = std::make_unique<mysql::TMyConnection>(*params);
    // Dropping first removes a database left behind by an aborted earlier run.
    exec("DROP DATABASE IF EXISTS `" + database + "`");
    exec("CREATE DATABASE `" + database + "`");
    auto own = *params;
    own.database = database;
    connection = std::make_unique<mysql::TMyConnection>(own);
}

void ServerTest::TearDown() {
    connection.reset();
    if (!admin) return;
    try {
        // A failed drop is reported rather than thrown, so TearDown still goes on to release
        // `admin`.
        exec("DROP DATABASE IF EXISTS `" + database + "`");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "could not drop " << database << ": " << e.what();
    }
    admin.reset();
}

void ServerTest::exec(const std::string& sql) { admin->Execute(sql); }

}  // namespace mysql_test

namespace mysql_test {

std::vector<std::string> rowsAsText(mysql::TMyConnection& connection, const std::string& sql) {
    std::vector<std::string> rows;
    for (const auto& row : connection.Execute(sql).rows) {
        std::string text;
        // Cells are joined with "|", and NULL cells are written as NULL.
        for (std::size_t i = 0; i < row.size(); ++i) text += (i ? "|" : "") + row[i].value_or("NULL");
        rows.push_back(text);
    }
    return rows;
}

}  // namespace mysql_test
