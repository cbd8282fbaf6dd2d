#pragma once
// The throwaway server that scripts/test starts, as its environment describes it.
#include <cstdint>
#include <string>

namespace testing_support {

struct ServerAddress {
    std::string host;
    std::uint16_t port = 0;
    std::string password;
    std::string socket;  // the server's Unix socket; empty when the environment names none
};

// Reads MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_PWD and MAINT_TESTDB_SOCKET; fails the calling test loudly
// (with how to get a server) when they are missing.
ServerAddress serverFromEnvironment();

// The system user the tests run as; scripts/testdb gives it an account of the same
// name that logs in by unix_socket over the server's socket.
std::string systemUser();

}  // namespace testing_support
