#pragma once
// The base of the whole-program tests: the test server, an independent SQL client,
// and the program run against them. Every test starts without `baza` and `baza1`.
#include <gtest/gtest.h>

#include "tests/support/console_program.h"
#include "tests/support/sql_client.h"

namespace tariffupdate_test {

class TariffupdateTest : public ::testing::Test {
protected:
    TariffupdateTest() : server_(testing_support::serverFromEnvironment()), sql_(server_) {}

    void SetUp() override { sql_.run("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1;"); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1;"); }

    testing_support::ProgramRun runTariffupdate() const {
        return testing_support::runConsoleProgram("tariffupdate", server_);
    }

    testing_support::ServerAddress server_;
    testing_support::SqlClient sql_;
};

}  // namespace tariffupdate_test
