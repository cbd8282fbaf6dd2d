/*
 * Builds the test server's address from environment variables and names the user the tests run as.
 */
#include "tests/support/server_env.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace testing_support {

ServerAddress serverFromEnvironment() {
    const char* host = std::getenv("MYSQL_HOST");
    const char* port = std::getenv("MYSQL_TCP_PORT");
    const char* password = std::getenv("MYSQL_PWD");
    if (host == nullptr || port == nullptr || password == nullptr) {
        throw std::runtime_error(
            "MYSQL_HOST, MYSQL_TCP_PORT and MYSQL_PWD are not set: run the tests with "
            "scripts/test, or start a server with scripts/testdb and eval its 'env' output");
    }
    // When the socket is unset it becomes empty, which SqlClient takes as having no socket.
    const char* socket = std::getenv("MAINT_TESTDB_SOCKET");
    // std::stoi throws when the port is not a number.
    return ServerAddress{host, static_cast<std::uint16_t>(std::stoi(port)), password, socket ? socket : ""};
}

std::string systemUser() {
    const passwd* entry = ::getpwuid(::geteuid());
    // Empty when the effective user has no passwd entry.
    return entry != nullptr ? entry->pw_name : "";
}

}  // namespace testing_support
