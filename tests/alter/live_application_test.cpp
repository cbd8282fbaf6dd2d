// alter beside the customer's live application: a client holding gbaza.korisnik (an
// open transaction that read it, LOCK TABLES ... READ, a long SELECT) never makes
// the application's queries on it wait longer than one of the run's short tries; the
// run finishes once the table is free, or, when its lock-wait-timeout is spent,
// stops with nothing more altered, naming the table it waited for. While it waits,
// its progress line says what for and which connection holds the table, and goes
// back to the progress when the answer comes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/live_clients.h"
#include "tests/support/shown_wait.h"

namespace alter_test {
namespace {

using namespace testing_support;  // the fixtures and helpers of tests/support

constexpr std::chrono::seconds kHold{9};
// One try of the run is 3 s; the margin is for a loaded machine.
constexpr std::chrono::milliseconds kLongestApplicationWait{7000};

struct BlockedAlteration {
    const char* name;
    Blocker blocker;
    bool outlastsTheRun;
    bool lockListed;  // the server lists its metadata locks (plugin metadata_lock_info)
};

void PrintTo(const BlockedAlteration& value, std::ostream* out) { *out << value.name; }

const BlockedAlteration kBlocked[] = {
    {"OpenTransaction", Blocker::OpenTransaction, false, false},
    {"LockedForReading", Blocker::LockTablesRead, false, true},
    {"LongSelect", Blocker::LongSelect, false, false},
    {"HeldPastTheTimeout", Blocker::OpenTransaction, true, false},
};

class AlterBesideTheApplication : public ::testing::TestWithParam<BlockedAlteration> {
protected:
    AlterBesideTheApplication() : server_(serverFromEnvironment()), sql_(server_) {}
    void SetUp() override { createGbazaFixture(sql_); }
    void TearDown() override { sql_.run("DROP DATABASE IF EXISTS gbaza; DROP DATABASE IF EXISTS baza;"); }

    ServerAddress server_;
    SqlClient sql_;
};

TEST_P(AlterBesideTheApplication, TheApplicationWaitsOneTryAtMostAndTheRunFinishesOrStopsNamingTheWait) {
    const BlockedAlteration& blocked = GetParam();
    const ResultRows before = gbazaSnapshot(sql_);
    std::optional<MetadataLockList> lockList;
    if (blocked.lockListed) lockList.emplace(sql_);
    BlockingClient blocker(sql_, blocked.blocker, "gbaza.korisnik", blocked.outlastsTheRun ? kHold * 4 : kHold);
    const std::string holder = blocker.connectionId();
    ApplicationReader application(server_, "SELECT COUNT(*) FROM gbaza.korisnik WHERE odobrenie<>''");
    const ProgramRun run = runConsoleProgramOnTerminal(
        "alter", server_, {blocked.outlastsTheRun ? "--lock-wait-timeout=8" : "--lock-wait-timeout=120"});
    application.stop();

    EXPECT_LE(application.longestWait(), kLongestApplicationWait);
    EXPECT_EQ(application.firstError(), "");
    EXPECT_GT(application.queries(), 10);
    EXPECT_EQ(shownWaitFault(run.terminal, "gbaza.korisnik", holder, blocked.lockListed), "") << run.terminal;
    if (!blocked.outlastsTheRun) {
        EXPECT_EQ(run.exitCode, 0) << run.terminal;
        for (const char* table : {"korisnik", "profakturi", "sbroj"}) {
            EXPECT_EQ(columnsOf(gbazaColumns(sql_), table), columnsAfter(table)) << table;
        }
        return;
    }
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.terminal.find("for the table gbaza.korisnik, which other connections kept in use"),
              std::string::npos)
        << run.terminal;
    EXPECT_NE(run.out.find("stopped while altering korisnik.odobrenie"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("a new start finishes the job when that table is free"), std::string::npos) << run.out;
    blocker.release();
    EXPECT_EQ(gbazaSnapshot(sql_), before);
}

INSTANTIATE_TEST_SUITE_P(Blockers, AlterBesideTheApplication, ::testing::ValuesIn(kBlocked),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace alter_test
