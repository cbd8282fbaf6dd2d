// Logging in with each authentication plugin the test server has: ed25519 (the
// account maint_ed25519, with the settings' password), mysql_native_password
// (root over TCP) and unix_socket (the system user over the socket). A wrong
// password or user is the server's own "Access denied", never a plugin message.
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_server_env.h"
#include "tests/support/server_env.h"

namespace {

using mysql::EMyError;

using testing_support::systemUser;

// For an account it does not know, MariaDB answers 1045 or 1698 depending on what
// it pretends the account to be; both are its own "Access denied".
constexpr int kEitherDenial = -1;

struct PluginCase {
    const char* name;
    std::string user;
    bool overSocket;
    bool wrongPassword;
    std::string arrivesAs;    // CURRENT_USER() when the login succeeds
    int errorCode;            // when it is refused; kEitherDenial: 1045 or 1698
    std::string deniedFor;    // the account in the refusal
};

class AuthPlugin : public mysql_net_test::ServerTest, public testing::WithParamInterface<PluginCase> {};

TEST_P(AuthPlugin, LogsInOrIsDeniedByTheServer) {
    const PluginCase& c = GetParam();
    params_.user = c.user;
    if (c.overSocket) {
        params_.host = "localhost";
        params_.socketPath = testing_support::serverFromEnvironment().socket;
        params_.password.clear();
    }
    if (c.wrongPassword) params_.password += "x";
    try {
        auto session = open();
        EXPECT_EQ(c.errorCode, 0) << "logged in";
        EXPECT_EQ(session->query("SELECT CURRENT_USER()").rows.at(0).at(0).value_or(""), c.arrivesAs);
    } catch (const EMyError& error) {
        if (c.errorCode == kEitherDenial) {
            EXPECT_TRUE(error.errorCode() == 1045 || error.errorCode() == 1698) << error.message();
        } else {
            EXPECT_EQ(error.errorCode(), c.errorCode) << error.message();
        }
        EXPECT_EQ(error.message().rfind("Access denied for user '" + c.deniedFor + "'", 0), 0u) << error.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Plugins, AuthPlugin,
    testing::Values(
        PluginCase{"Ed25519", "maint_ed25519", false, false, "maint_ed25519@127.0.0.1", 0, ""},
        PluginCase{"Ed25519WrongPassword", "maint_ed25519", false, true, "", 1045, "maint_ed25519'@'127.0.0.1"},
        PluginCase{"NativeWrongPassword", "root", false, true, "", 1045, "root'@'127.0.0.1"},
        PluginCase{"UnknownUser", "maint_nobody", false, false, "", kEitherDenial, "maint_nobody'@'127.0.0.1"},
        PluginCase{"UnknownUserOverTheSocket", "maint_nobody", true, false, "", kEitherDenial, "maint_nobody'@'localhost"},
        PluginCase{"UnixSocket", systemUser(), true, false, systemUser() + "@localhost", 0, ""},
        PluginCase{"UnixSocketWithAPasswordGiven", systemUser(), true, true, systemUser() + "@localhost", 0, ""}),
    [](const testing::TestParamInfo<PluginCase>& each) { return each.param.name; });

}  // namespace
