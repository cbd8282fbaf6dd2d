#pragma once
// The throwaway server the integration tests talk to, from the environment that
// scripts/test (or scripts/testdb env) exports. Missing variables fail the test:
// a run without a server must not pass silently.
#include <gtest/gtest.h>

#include <string>

#include "mysql/net/session.h"
#include "tests/support/server_env.h"

namespace mysql_net_test {

inline mysql::ConnectParams serverParams() {
    const testing_support::ServerAddress server = testing_support::serverFromEnvironment();
    mysql::ConnectParams params;
    params.host = server.host;
    params.port = server.port;
    params.password = server.password;
    params.loginTimeout = std::chrono::seconds(15);
    return params;
}

// Fails the test (not skips) when the server variables are missing.
class ServerTest : public testing::Test {
protected:
    void SetUp() override {
        try {
            params_ = serverParams();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    std::unique_ptr<mysql::Session> open() const { return mysql::Session::open(params_); }

    mysql::ConnectParams params_;
};

}  // namespace mysql_net_test
