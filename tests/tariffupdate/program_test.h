#pragma once
// The base of the whole-program tests: the test server, an independent SQL client,
// and the program run against them. Every test starts without `baza` and `baza1`.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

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

    // Rows of the database's tarifi merged so far; 0 while tarifi has no y2020 yet.
    // Not while a run merges: it keeps tarifi to itself, and the query would wait.
    int mergedRows(const std::string& database) const;
    // Whether a running update's merge of the database has come to the code at this
    // position of the 2020 list (codes in list order), as the server's process list
    // shows the lookup its connection runs.
    bool mergeReached(const std::string& database, std::size_t position) const;
    // Waits until the server has freed the update's lock (after a run was killed,
    // once it notices the connection is gone), or until the deadline.
    void waitForRunLockFree(std::chrono::steady_clock::time_point deadline) const;
    // Starts the program and kills it once its merge of the database has come to
    // the code at codesBeforeKill, then waits for the lock to be freed.
    void interruptMerge(const std::string& database, std::size_t codesBeforeKill = 300);

    testing_support::ServerAddress server_;
    testing_support::SqlClient sql_;
};

}  // namespace tariffupdate_test
