// tariffupdate beside the customer's live application. A client holding tarifi or
// the staging table (an open transaction that read it, LOCK TABLES ... READ, a long
// SELECT) never makes the application wait longer than one of the run's short
// tries: the run steps back between tries and either finishes once the table is free
// (the tables as one undisturbed run leaves them) or, when its lock-wait-timeout is
// spent, stops having changed nothing more, naming what it waited for. While it
// waits, its progress line says what for and which connection holds the table
// (for certain where the server lists its metadata locks), and goes back to the
// progress when the answer comes.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "tests/support/live_clients.h"
#include "tests/support/shown_wait.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

// A blocker holds its table this long: longer than the longest wait allowed
// the application, so that a run queued behind the blocker would show.
constexpr std::chrono::seconds kHold{9};
// The application's longest answer: one try of the run (3 s) or the merge of the
// small fixture under the run's write lock, with a wide margin for a loaded machine.
constexpr std::chrono::milliseconds kLongestApplicationWait{7000};

// Which table the blocker holds.
enum class Held {
    Tarifi,   // a fresh update: ALTER TABLE tarifi waits
    Staging,  // an unfinished update: its staging table is emptied and locked
};

struct BlockedRun {
    const char* name;
    Held held;
    Blocker blocker;
    bool outlastsTheRun;  // the blocker holds on past the run's lock-wait-timeout
    bool lockListed;      // the server lists its metadata locks (plugin metadata_lock_info)
};

void PrintTo(const BlockedRun& value, std::ostream* out) { *out << value.name; }

const BlockedRun kBlockedRuns[] = {
    {"TarifiInAnOpenTransaction", Held::Tarifi, Blocker::OpenTransaction, false, true},
    {"TarifiLockedForReading", Held::Tarifi, Blocker::LockTablesRead, false, false},
    {"TarifiInALongSelect", Held::Tarifi, Blocker::LongSelect, false, false},
    {"StagingInAnOpenTransaction", Held::Staging, Blocker::OpenTransaction, false, false},
    {"StagingLockedForReading", Held::Staging, Blocker::LockTablesRead, false, true},
    {"TarifiHeldPastTheTimeout", Held::Tarifi, Blocker::LockTablesRead, true, false},
    {"StagingHeldPastTheTimeout", Held::Staging, Blocker::OpenTransaction, true, true},
};

const std::string kApplicationQuery = "SELECT COUNT(*) FROM baza.tarifi WHERE tarifa='0101291000'";

class BesideTheApplication : public TariffupdateTest, public ::testing::WithParamInterface<BlockedRun> {
protected:
    void prepare() {
        static const std::vector<TarifiRow> rows = fixtureRows(1000);
        createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows);
        if (GetParam().held == Held::Staging) {
            // An update that stopped in its merge: the columns are there, and so is
            // the staging table, the mark of the unfinished update.
            addColumns2020(sql_, "baza");
            leaveStagingTable(sql_, "baza", "");
        }
    }

    std::string heldTable() const { return GetParam().held == Held::Tarifi ? "baza.tarifi" : "baza.tarifa2020"; }

    ProgramRun run(std::chrono::seconds lockWaitTimeout, bool onTerminal = false) const {
        const std::vector<std::string> arguments{"--lock-wait-timeout=" + std::to_string(lockWaitTimeout.count())};
        return onTerminal ? runConsoleProgramOnTerminal("tariffupdate", server_, arguments)
                          : runConsoleProgram("tariffupdate", server_, arguments);
    }
};

TEST_P(BesideTheApplication, TheApplicationWaitsOneTryAtMostAndTheRunFinishesOrStopsNamingTheWait) {
    const BlockedRun& blocked = GetParam();
    prepare();
    const ProgramRun undisturbed = run(std::chrono::seconds(60));
    ASSERT_EQ(undisturbed.exitCode, 0) << undisturbed.err;
    const ResultRows afterOneRun = tableContent(sql_, "baza");

    prepare();
    const ResultRows before = tableContent(sql_, "baza");
    const std::string columnsBefore =
        sql_.value("SELECT GROUP_CONCAT(column_name) FROM information_schema.columns WHERE table_schema='baza' "
                   "AND table_name='tarifi'");
    std::optional<MetadataLockList> lockList;
    if (blocked.lockListed) lockList.emplace(sql_);
    BlockingClient blocker(sql_, blocked.blocker, heldTable(), blocked.outlastsTheRun ? kHold * 4 : kHold);
    const std::string holder = blocker.connectionId();
    ApplicationReader application(server_, kApplicationQuery);
    const ProgramRun blockedRun =
        run(blocked.outlastsTheRun ? std::chrono::seconds(8) : std::chrono::seconds(120), true);
    application.stop();

    EXPECT_LE(application.longestWait(), kLongestApplicationWait);
    EXPECT_EQ(application.firstError(), "");
    EXPECT_GT(application.queries(), 10);
    EXPECT_EQ(shownWaitFault(blockedRun.terminal, heldTable(), holder, blocked.lockListed), "")
        << blockedRun.terminal;
    if (!blocked.outlastsTheRun) {
        EXPECT_EQ(blockedRun.exitCode, 0) << blockedRun.terminal;
        EXPECT_EQ(contentDifference(afterOneRun, tableContent(sql_, "baza")), "");
        EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
        return;
    }

    // Stopped where the wait was, with nothing more changed in tarifi.
    EXPECT_EQ(blockedRun.exitCode, 1) << blockedRun.out;
    // The first statement that needs the held table waits: for the staging table of an
    // unfinished update that is the TRUNCATE that empties it.
    EXPECT_NE(blockedRun.terminal.find(std::string("for the table ") +
                                       (blocked.held == Held::Tarifi ? "baza.tarifi" : "baza.tarifa2020") +
                                       ", which other connections kept in use"),
              std::string::npos)
        << blockedRun.terminal;
    EXPECT_NE(blockedRun.out.find("a new start finishes the update when that table is free"), std::string::npos)
        << blockedRun.out;
    blocker.release();
    EXPECT_EQ(contentDifference(before, tableContent(sql_, "baza")), "");
    EXPECT_EQ(sql_.value("SELECT GROUP_CONCAT(column_name) FROM information_schema.columns WHERE "
                         "table_schema='baza' AND table_name='tarifi'"),
              columnsBefore);

    const ProgramRun further = run(std::chrono::seconds(60));
    EXPECT_EQ(further.exitCode, 0) << further.err;
    EXPECT_EQ(contentDifference(afterOneRun, tableContent(sql_, "baza")), "");
}

INSTANTIATE_TEST_SUITE_P(Blockers, BesideTheApplication, ::testing::ValuesIn(kBlockedRuns),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace tariffupdate_test
