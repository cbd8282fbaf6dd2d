// tariffupdate on a server whose disk is full: MyISAM waits for free space without
// an error, for as long as the disk stays full. The progress line says so while the
// run waits, and the run can still be ended (SIGTERM) with its summary; the write
// that waited is left to finish on the server (ended midway, it could damage the
// table), and once the disk has room it does, and the next start finishes exactly.
// The server runs on a small file system of its own (tmpfs, mounted as root).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/console_program.h"
#include "tests/support/own_server.h"
#include "tests/support/shown_wait.h"
#include "tests/support/sql_client.h"
#include "tests/support/tarifi_fixture.h"

namespace {

using namespace testing_support;

const std::string kDiskWait = "the server waits for free disk space (Waiting for someone to free space)";

class FullDisk : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting the server's file system needs root";
        dir_ = testing::TempDir() + "full_disk_" + std::to_string(::getpid());
        std::filesystem::create_directories(dir_);
        // Room for a fresh server's files (its InnoDB log alone takes 96 MB) and the fixture.
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=220m") != 0) {
            GTEST_SKIP() << "no tmpfs could be mounted on " << dir_;
        }
        mounted_ = true;
        testdb("start '" + dir_ + "' --character-set-server=cp1251 --collation-server=cp1251_general_ci");
        server_ = serverIn(dir_);
    }

    void TearDown() override {
        // The server's statement waits for space to its end: the server is killed, not stopped.
        std::ifstream pidFile(dir_ + "/mariadbd.pid");
        pid_t pid = 0;
        if (pidFile >> pid && pid > 0) {
            ::kill(pid, SIGKILL);
            for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) ::usleep(100'000);
        }
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Leaves about `kilobytes` free on the server's file system.
    void fillDisk(std::uintmax_t kilobytes) const {
        const std::uintmax_t available = std::filesystem::space(dir_).available;
        std::ofstream filler(dir_ + "/filler", std::ios::binary);
        const std::string block(1024 * 1024, 'x');
        for (std::uintmax_t left = available - kilobytes * 1024; left > 0;) {
            const std::uintmax_t chunk = std::min<std::uintmax_t>(left, block.size());
            filler.write(block.data(), static_cast<std::streamsize>(chunk));
            left -= chunk;
        }
    }

    std::string dir_;
    bool mounted_ = false;
    ServerAddress server_;
};

// The statements of tarifi the server runs, from SHOW PROCESSLIST (information_schema
// would need a temporary table).
std::vector<std::string> statementsOnTarifi(const SqlClient& sql) {
    std::vector<std::string> statements;
    for (const auto& process : sql.rows("SHOW PROCESSLIST")) {
        const std::string statement = process.size() > 7 ? process[7] : "";
        if (statement.find("tarifi") != std::string::npos) statements.push_back(statement);
    }
    return statements;
}

TEST_F(FullDisk, TheWaitIsShownAndAStoppedRunLeavesTheWriteToFinishThenTheNextStartFinishes) {
    const SqlClient sql(server_);
    createTariffFixture(sql, TariffScenario::PrimaryOnly);
    const ProgramRun reference = runConsoleProgram("tariffupdate", server_);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const ResultRows afterOneRun = tableContent(sql, "baza");
    createTariffFixture(sql, TariffScenario::PrimaryOnly);
    fillDisk(1000);

    RunOptions options;
    options.program = builtProgram("tariffupdate");
    options.arguments = {serverSettingsArgument(server_)};
    options.environmentFrom(consoleEnvironment());
    options.stderrIsTerminal = true;
    options.signal = SIGTERM;
    options.signalAfter = kDiskWait;
    options.limit = std::chrono::seconds(60);
    const ProgramRun run = runProgram(options);

    EXPECT_FALSE(run.timedOut) << run.terminal;
    bool shown = false;
    for (const std::string& line : progressLines(run.terminal)) shown = shown || line.find(kDiskWait) != std::string::npos;
    EXPECT_TRUE(shown) << run.terminal;
    EXPECT_EQ(run.exitCode, 1) << run.terminal;
    EXPECT_NE(run.out.find("interrupted by SIGTERM"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("still waits on the server for free disk space"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a new start finishes the update"), std::string::npos) << run.out;
    // A write of a MyISAM table ended midway could damage it: it stays on the server.
    EXPECT_EQ(statementsOnTarifi(sql).size(), 1U);

    const ProgramRun whileItWaits = runConsoleProgram("tariffupdate", server_);
    EXPECT_EQ(whileItWaits.exitCode, 1) << whileItWaits.err;
    EXPECT_NE(whileItWaits.err.find("still waits on the server for free disk space"), std::string::npos)
        << whileItWaits.err;
    EXPECT_EQ(whileItWaits.err.find("Another tariff update is running"), std::string::npos) << whileItWaits.err;

    // MyISAM looks for free space once a minute.
    std::filesystem::remove(dir_ + "/filler");
    for (int tenths = 0; tenths < 1500 && !statementsOnTarifi(sql).empty(); ++tenths) ::usleep(100'000);
    ASSERT_TRUE(statementsOnTarifi(sql).empty()) << "the write did not end once the disk had room";
    const ResultRows check = sql.rows("CHECK TABLE baza.tarifi EXTENDED");
    ASSERT_FALSE(check.empty());
    EXPECT_EQ(check.back().back(), "OK");

    const ProgramRun finished = runConsoleProgram("tariffupdate", server_);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(contentDifference(afterOneRun, tableContent(sql, "baza")), "");
}

}  // namespace
