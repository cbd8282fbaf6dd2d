// Which transport a connection takes and what it says when it cannot get there:
// "localhost" (or no host) is the Unix socket, any other name or address is TCP,
// and a protocol setting forces one. The server tells which one arrived: USER()
// names the client as <system user>@localhost over the socket (the account the
// test server gives the system user, by unix_socket) and root@127.0.0.1 over TCP.
// Either way, queries sent ahead of their answers carry megabytes both ways at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include "pipelined_load.h"
#include "test_server_env.h"
#include "tests/support/server_env.h"
#include "tests/support/sql_client.h"

namespace {

using mysql::EMyError;
using mysql::Protocol;

using testing_support::systemUser;

struct TransportCase {
    const char* name;
    std::string host;
    Protocol protocol;
    bool overSocket;
};

class Transport : public mysql_net_test::ServerTest, public testing::WithParamInterface<TransportCase> {};

TEST_P(Transport, ArrivesThroughTheExpectedDoor) {
    const TransportCase& c = GetParam();
    params_.host = c.host;
    params_.protocol = c.protocol;
    params_.socketPath = testing_support::serverFromEnvironment().socket;
    // Over the socket the operating system vouches for the user (unix_socket): no
    // password at all. The TCP account is root's, with the settings' password.
    if (c.overSocket) {
        params_.user = systemUser();
        params_.password.clear();
    }
    auto session = open();
    const auto result = session->query("SELECT USER()");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0].value_or("NULL"), c.overSocket ? systemUser() + "@localhost" : "root@127.0.0.1");
    mysql_net_test::expectPipelinedLoadAnswered(*session);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, Transport,
    testing::Values(TransportCase{"LocalhostIsTheSocket", "localhost", Protocol::Auto, true},
                    TransportCase{"NoHostIsTheSocket", "", Protocol::Auto, true},
                    TransportCase{"LoopbackAddressIsTcp", "127.0.0.1", Protocol::Auto, false},
                    TransportCase{"SocketForcedForAnAddress", "127.0.0.1", Protocol::Socket, true},
                    TransportCase{"TcpForcedForLocalhost", "localhost", Protocol::Tcp, false}),
    [](const testing::TestParamInfo<TransportCase>& each) { return each.param.name; });

class SocketLogin : public mysql_net_test::ServerTest {};

TEST_F(SocketLogin, MissingSocketNamesThePathAndTheSystemError) {
    params_.host = "localhost";
    params_.socketPath = testing::TempDir() + "no-server-here.sock";
    try {
        open();
        FAIL() << "connected";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2002);
        EXPECT_EQ(error.message(), "Can't connect to local server through socket '" + params_.socketPath + "' (2)");
    }
}

TEST_F(SocketLogin, SocketAccountOfAnotherSystemUserIsAccessDenied) {
    testing_support::SqlClient(testing_support::serverFromEnvironment())
        .run("CREATE USER IF NOT EXISTS 'maint_socket_other'@'localhost' IDENTIFIED VIA unix_socket");
    params_.host = "localhost";
    params_.socketPath = testing_support::serverFromEnvironment().socket;
    params_.user = "maint_socket_other";
    params_.password.clear();
    try {
        open();
        FAIL() << "logged in";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 1698) << error.message();
        EXPECT_NE(error.message().find("Access denied for user 'maint_socket_other'@'localhost'"), std::string::npos)
            << error.message();
    }
}

}  // namespace
