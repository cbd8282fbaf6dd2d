#pragma once
// The throwaway server the integration tests talk to, from the environment that
// scripts/test (or scripts/testdb env) exports. Missing variables fail the test:
// a run without a server must not pass silently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mysql/session.h"

namespace mysql_net_test {

inline const char* requiredEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) +
                                 " is not set: start a server with scripts/testdb and export its env");
    return value;
}

inline mysql::ConnectParams serverParams() {
    mysql::ConnectParams params;
    params.host = requiredEnv("MYSQL_HOST");
    params.port = static_cast<std::uint16_t>(std::stoi(requiredEnv("MYSQL_TCP_PORT")));
    params.password = requiredEnv("MYSQL_PWD");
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
