// A MyISAM server killed (SIGKILL, as a power cut) right after a hold of the merge,
// at twelve points along the list, and started again. Every other time the run logs
// in as the account the administrator's guide grants, without RELOAD: its holds do
// not flush tarifi, and the check of the next start must catch what the crash left. The next plain start either
// finishes the update with tarifi exactly as one uninterrupted run leaves it (no
// code twice, CHECK TABLE ... EXTENDED OK) or stops before any change naming
// REPAIR TABLE; it never says finished over a damaged table. The server is the
// test's own: it is killed and started again on its data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/background_program.h"
#include "tests/support/console_program.h"
#include "tests/support/merge_progress.h"
#include "tests/support/own_server.h"
#include "tests/support/sql_client.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tarifa2020/embedded_list.h"

namespace {

using namespace testing_support;

class ServerCrash : public testing::Test {
protected:
    void SetUp() override {
        dir_ = testing::TempDir() + "server_crash_" + std::to_string(::getpid());
        testdb("start '" + dir_ + "'");
        server_ = serverIn(dir_);
    }
    void TearDown() override {
        try {
            testdb("stop '" + dir_ + "'");
        } catch (...) {
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Starts the update and kills the server once a hold's mark has passed `code`.
    void crashAfterHoldPassing(const std::string& code, const std::vector<std::string>& account) const {
        const SqlClient sql(server_);
        BackgroundProgram program(consoleCommand("tariffupdate", server_, account), consoleEnvironment());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (program.running() && std::chrono::steady_clock::now() < deadline) {
            const std::string mark = doneBefore(sql, "baza");
            if (!mark.empty() && mark > code) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        testdb("crash '" + dir_ + "'");
        program.wait(std::chrono::seconds(60));
        testdb("restart '" + dir_ + "'");
    }

    std::string dir_;
    ServerAddress server_;
};

TEST_F(ServerCrash, AfterAnyHoldTheNextStartFinishesExactlyOrStopsNamingRepairTable) {
    const SqlClient sql(server_);
    const std::vector<TarifiRow> rows = fixtureRows(3000);
    createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, rows);
    ASSERT_EQ(runConsoleProgram("tariffupdate", server_).exitCode, 0);
    const ResultRows afterOneRun = tableContent(sql, "baza");

    // The guide's account, with the password the settings give root.
    sql.run("CREATE USER 'maint'@'127.0.0.1' IDENTIFIED BY '" + server_.password + "';"
            "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER, LOCK TABLES ON baza.* TO 'maint'@'127.0.0.1';");
    const std::vector<std::string> guideAccount{"--user=maint"};

    const auto& list = tariffupdate::test::embeddedRows();
    int finished = 0, stopped = 0;
    for (std::size_t point = 1; point <= 12; ++point) {
        const std::string code(list.at(point * list.size() / 13).code);
        const std::vector<std::string> account = point % 2 == 0 ? guideAccount : std::vector<std::string>{};
        SCOPED_TRACE("killed after the hold past " + code + (account.empty() ? " (root)" : " (no RELOAD)"));
        createDatabaseWithTarifi(sql, "baza", KeyLayout::PrimaryKey, rows);
        crashAfterHoldPassing(code, account);

        const ProgramRun next = runConsoleProgram("tariffupdate", server_, account);
        if (next.exitCode == 0) {
            ++finished;
            EXPECT_EQ(contentDifference(afterOneRun, tableContent(sql, "baza")), "");
            EXPECT_EQ(sql.value("SELECT COUNT(*) - COUNT(DISTINCT id) FROM baza.tarifi"), "0");
            EXPECT_EQ(sql.rows("CHECK TABLE baza.tarifi EXTENDED").back().back(), "OK");
        } else {
            ++stopped;
            EXPECT_NE(next.out.find("REPAIR TABLE baza.tarifi"), std::string::npos) << next.out;
            EXPECT_EQ(sql.value("SELECT state FROM baza.tariffupdate_runs ORDER BY id DESC LIMIT 1"), "unfinished");
        }
    }
    // Both are right; how often each came is worth seeing in the log.
    std::printf("after 12 server kills: %d finished exactly, %d stopped naming REPAIR TABLE\n", finished, stopped);
}

}  // namespace
