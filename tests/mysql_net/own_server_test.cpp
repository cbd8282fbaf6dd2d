// Sessions against servers started for the test alone: a server killed in the
// middle of a statement, and servers whose default character set is cp1251 or
// latin1, through which Windows-1251 bytes must pass unchanged.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "own_server.h"
#include "test_server_env.h"

namespace {

using mysql::EMyError;
using mysql_net_test::OwnServer;

mysql::ConnectParams ownServerParams(const OwnServer& server) {
    mysql::ConnectParams params;
    params.host = "127.0.0.1";
    params.port = server.port();
    params.password = testing_support::serverFromEnvironment().password;
    return params;
}

TEST(OwnServer, KilledDuringAStatementIsALostConnection) {
    const OwnServer server("");
    auto session = mysql::Session::open(ownServerParams(server));
    const auto started = std::chrono::steady_clock::now();
    std::thread killer([pid = server.pid()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ::kill(pid, SIGKILL);
    });
    try {
        session->query("SELECT SLEEP(30)");
        ADD_FAILURE() << "the statement survived the server";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2013);
        EXPECT_EQ(error.message(), "Lost connection to MySQL server during query");
    }
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    try {
        session->query("SELECT 1");
        ADD_FAILURE() << "a dead session answered";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2006);
    }
}

struct CharsetCase {
    std::string characterSet;
    std::string collation;
};

class DefaultCharacterSet : public testing::TestWithParam<CharsetCase> {};

// The login echoes the server's own collation, so the connection runs in the
// server's default character set and the bytes are stored as sent.
TEST_P(DefaultCharacterSet, Windows1251BytesAreStoredUnchanged) {
    const OwnServer server("--character-set-server=" + GetParam().characterSet +
                           " --collation-server=" + GetParam().collation);
    auto session = mysql::Session::open(ownServerParams(server));
    EXPECT_EQ(session->query("SELECT @@character_set_connection").rows.at(0).at(0), GetParam().characterSet);
    session->query("CREATE DATABASE text_bytes");
    session->query("CREATE TABLE text_bytes.t (opis VARCHAR(30))");
    session->query("INSERT INTO text_bytes.t VALUES ('\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0')");  // "ЦАРИНСКА"
    const auto result = session->query("SELECT HEX(opis), opis FROM text_bytes.t");
    EXPECT_EQ(result.rows.at(0).at(0), "D6C0D0C8CDD1CAC0");
    EXPECT_EQ(result.rows.at(0).at(1), "\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0");
}

INSTANTIATE_TEST_SUITE_P(Servers, DefaultCharacterSet, testing::Values(CharsetCase{"cp1251", "cp1251_general_ci"},
                                         CharsetCase{"latin1", "latin1_swedish_ci"}));

}  // namespace
