// The line that says what a run's connection waits for, from rows as the server's
// process list and lock tables give them: a table of readings and the text each
// makes; the tables a statement names; who may hold a table when the server does
// not say.
#include "live/wait_text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using live::LockHolder;
using live::ProcessRow;
using live::WaitReading;
using std::chrono::seconds;

// The run's own process row: connection 7 of maint on baza, 3 s in its state; only the state and
// the statement vary. The texts say "4 s", so the time shown comes from waitText's first argument,
// not from this row's seconds.
ProcessRow run(std::string state, std::string info) {
    return {.id = 7, .user = "maint", .host = "localhost", .db = "baza", .command = "Query",
            .state = std::move(state), .info = std::move(info), .seconds = 3};
}

ProcessRow holder(std::uint64_t id, std::string command, std::int64_t time, std::string info = {},
                  std::string host = "127.0.0.1:53412") {
    return {.id = id, .user = "app", .host = std::move(host), .db = "baza", .command = std::move(command),
            .state = {}, .info = std::move(info), .seconds = time};
}

// A reading of the server's tables and the exact line waitText must make from it.
struct TextCase {
    const char* name;
    WaitReading reading;
    const char* text;
};

// Makes gtest print the case's name instead of the whole reading when a case fails.
void PrintTo(const TextCase& value, std::ostream* out) { *out << value.name; }

// Shared by the row-lock case, which appends a comment to it; the expected text keeps the
// statement and cuts the comment to "--...".
const std::string kSelectForUpdate = "SELECT * FROM tarifi WHERE tarifa='0101291000' FOR UPDATE";

// With holdersKnown the text says "held by"; without it, "possibly held by", the first holder and
// "and 1 more" for the second. A holder whose row is nullopt is named by its id alone, progress
// 45.5 shows as 45%, a row with no state falls back to its command, and a statement's line breaks
// become single spaces with control characters written as \x1b.
const TextCase kTexts[] = {
    {"NothingRead", {}, "waiting 4 s for the server's answer"},
    {"MetadataLockHolderKnown",
     {.own = run("Waiting for table metadata lock", "ALTER TABLE tarifi ADD y2020 int(1)"),
      .table = "baza.tarifi", .holdersKnown = true, .holders = {{12, holder(12, "Sleep", 40)}}},
     "waiting 4 s: Waiting for table metadata lock (baza.tarifi); held by connection 12 app@127.0.0.1, Sleep 40 s"},
    {"PossibleHolders",
     {.own = run("Waiting for table metadata lock", "ALTER TABLE tarifi ADD y2020 int(1)"),
      .table = "baza.tarifi",
      .holders = {{12, holder(12, "Sleep", 40)}, {13, holder(13, "Query", 1, "SELECT 1")}}},
     "waiting 4 s: Waiting for table metadata lock (baza.tarifi); possibly held by connection 12 app@127.0.0.1, "
     "Sleep 40 s and 1 more"},
    {"HolderNotVisible",
     {.own = run("Waiting for table metadata lock", "LOCK TABLES tarifi WRITE"), .table = "baza.tarifi",
      .holdersKnown = true, .holders = {{21, std::nullopt}}},
     "waiting 4 s: Waiting for table metadata lock (baza.tarifi); held by connection 21"},
    {"NoHolderSeen",
     {.own = run("Waiting for table level lock", "update tarifi set cs2019=stapka"), .table = "baza.tarifi"},
     "waiting 4 s: Waiting for table level lock (baza.tarifi)"},
    {"RowLockWithTheHoldersStatement",
     {.own = run("Updating", "UPDATE tarifi SET stapka=5 WHERE id=3"), .table = "baza.tarifi", .rowLock = true,
      .holdersKnown = true,
      .holders = {{14, holder(14, "Query", 9, kSelectForUpdate + " -- and a long comment after it", "localhost")}}},
     "waiting 4 s: waiting for a row lock (baza.tarifi); held by connection 14 app@localhost, Query 9 s: SELECT * "
     "FROM tarifi WHERE tarifa='0101291000' FOR UPDATE --..."},
    {"DiskFull", {.own = run("Waiting for someone to free space", "insert into tarifa2020 values ('01')")},
     "waiting 4 s: the server waits for free disk space (Waiting for someone to free space)"},
    {"WorkingWithProgress",
     {.own = ProcessRow{.id = 7, .command = "Query", .state = "copy to tmp table", .progress = 45.5}},
     "waiting 4 s: copy to tmp table 45%"},
    {"NoStateButTheCommand", {.own = ProcessRow{.id = 7, .command = "Query"}}, "waiting 4 s: Query"},
    {"ControlCharactersAndLinesOfAStatement",
     {.own = run("Waiting for table metadata lock", "ALTER TABLE tarifi"), .table = "baza.tarifi",
      .holdersKnown = true, .holders = {{15, holder(15, "Query", 2, "SELECT\r\n  '\x1b[31m'\r\nFROM tarifi")}}},
     "waiting 4 s: Waiting for table metadata lock (baza.tarifi); held by connection 15 app@127.0.0.1, Query 2 s: "
     "SELECT '\\x1b[31m' FROM tarifi"},
    {"IPv6HostKeepsItsColons",
     {.own = run("Waiting for table metadata lock", "ALTER TABLE tarifi"), .table = "baza.tarifi",
      .holdersKnown = true, .holders = {{16, holder(16, "Sleep", 5, "", "::1")}}},
     "waiting 4 s: Waiting for table metadata lock (baza.tarifi); held by connection 16 app@::1, Sleep 5 s"},
};

// An empty fixture: every case comes from kTexts.
class WaitTexts : public ::testing::TestWithParam<TextCase> {};

// Every case waits 4 s, so the prefix "waiting 4 s" is the same throughout.
TEST_P(WaitTexts, SayWhatTheServerReports) {
    EXPECT_EQ(live::waitText(seconds(4), GetParam().reading), GetParam().text);
}

// Each case's name becomes the test's name, so names must stay unique.
INSTANTIATE_TEST_SUITE_P(Readings, WaitTexts, ::testing::ValuesIn(kTexts),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// One try is said as "1 try" and two as "2 tries"; the time is the total waited, given in seconds.
TEST(LockPauseText, CountsTheTries) {
    EXPECT_EQ(live::lockPauseText("the table baza.tarifi", seconds(3), 1),
              "waited 3 s in all for the table baza.tarifi, 1 try; trying again");
    EXPECT_EQ(live::lockPauseText("the table gbaza.korisnik", seconds(8), 2),
              "waited 8 s in all for the table gbaza.korisnik, 2 tries; trying again");
}

// A statement and the qualified tables expected from it, in the order it names them.
struct NamedCase {
    const char* sql;
    std::vector<std::string> tables;
};

// Unqualified names take the default database "baza", names are lowercased (Tarifi becomes
// baza.tarifi), aliases are dropped (x AS y gives baza.x), text inside quotes is ignored, and a
// doubled backtick inside a quoted name becomes one.
TEST(TablesNamed, ByTheStatementsOfBothProgramsAndTheApplication) {
    const NamedCase cases[] = {
        {"ALTER TABLE tarifi ADD y2020 int(1) NOT NULL DEFAULT 0", {"baza.tarifi"}},
        {"LOCK TABLES tarifi WRITE, tarifa2020 WRITE", {"baza.tarifi", "baza.tarifa2020"}},
        {"LOCK TABLES `baza`.`tarifi` READ, x AS y WRITE", {"baza.tarifi", "baza.x"}},
        {"drop table if exists tarifa2020", {"baza.tarifa2020"}},
        {"CREATE TABLE IF NOT EXISTS tarifa2020 (tarifa varchar(10))", {"baza.tarifa2020"}},
        {"TRUNCATE TABLE tarifa2020", {"baza.tarifa2020"}},
        {"insert into tarifa2020 values ('0101', 'from x')", {"baza.tarifa2020"}},
        {"update tarifi set cs2019=stapka where y2019=1", {"baza.tarifi"}},
        {"ALTER TABLE `gbaza`.`korisnik`\r\n  CHANGE COLUMN `brgar` `brgar` varchar(30)", {"gbaza.korisnik"}},
        {"SELECT 'live-blocker', SLEEP(16) FROM baza.tarifi LIMIT 1", {"baza.tarifi"}},
        {"SELECT a.x FROM Tarifi a JOIN gbaza.sbroj s ON 1", {"baza.tarifi", "gbaza.sbroj"}},
        {"SELECT 'from tarifa2020', SLEEP(16)", {}},
        {"SELECT `from` FROM `odd``name`", {"baza.odd`name"}},
        {"", {}},
    };
    for (const NamedCase& named : cases) EXPECT_EQ(live::tablesNamed(named.sql, "baza"), named.tables) << named.sql;
    // With an empty default database an unqualified name stays unqualified.
    EXPECT_EQ(live::tablesNamed("SELECT * FROM tarifi", ""), std::vector<std::string>{"tarifi"});
}

// From eight rows only 12, 31 and 35 are expected: the own row, connection 30 (another database
// and no named table), 32 (itself waiting for the lock), 33 (system user) and 34 are left out.
// Connection 31 has no database but names baza.tarifi, so it counts.
TEST(PossibleHolders, AreTheOthersOfTheDatabaseOrTheTableLongestFirst) {
    const ProcessRow own = run("Waiting for table metadata lock", "ALTER TABLE tarifi ADD y2020 int(1)");
    ProcessRow otherDatabase = holder(30, "Sleep", 500);
    otherDatabase.db = "gbaza";
    ProcessRow namesTheTable = holder(31, "Query", 8, "SELECT SLEEP(8) FROM baza.tarifi");
    namesTheTable.db = "";
    ProcessRow queued = holder(32, "Query", 2, "SELECT * FROM tarifi");
    queued.state = "Waiting for table metadata lock";
    ProcessRow daemon = holder(33, "Daemon", 900);
    daemon.user = "system user";
    const ProcessRow watcher = holder(34, "Query", 0, "SELECT ID FROM information_schema.PROCESSLIST");
    const std::vector<ProcessRow> processes{own,   holder(12, "Sleep", 4), otherDatabase, namesTheTable,
                                            queued, daemon, watcher,        holder(35, "Sleep", 40)};

    std::vector<std::uint64_t> ids;
    // The fourth argument, 34, is the watcher row's id, and the expected list leaves that
    // connection out.
    for (const LockHolder& found : live::possibleHolders(processes, own, {"baza.tarifi"}, 34)) {
        // Every holder found here carries its process row, and that row's id equals the holder's
        // id.
        ASSERT_TRUE(found.process);
        EXPECT_EQ(found.process->id, found.id);
        ids.push_back(found.id);
    }
    // Longest first by seconds: 35 (40 s), then 31 (8 s), then 12 (4 s).
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{35, 31, 12}));
}

// Only the three table waits count; the global read lock, a sleep and an empty state do not.
TEST(WaitsForTable, OnlyTheWaitsForATable) {
    EXPECT_TRUE(live::waitsForTable("Waiting for table metadata lock"));
    EXPECT_TRUE(live::waitsForTable("Waiting for table level lock"));
    EXPECT_TRUE(live::waitsForTable("Waiting for table flush"));
    EXPECT_FALSE(live::waitsForTable("Waiting for global read lock"));
    EXPECT_FALSE(live::waitsForTable("User sleep"));
    EXPECT_FALSE(live::waitsForTable(""));
}

}  // namespace
