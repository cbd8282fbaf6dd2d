#pragma once
// The line that says what a run's connection is waiting for, made from what the
// server's process list and lock tables say (mysql/wait_watch.h reads them). Pure
// text work, without a server: one plain line, short enough for a progress line,
// control characters escaped.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace live {

// One row of the server's process list (SHOW PROCESSLIST).
struct ProcessRow {
    std::uint64_t id = 0;
    std::string user{}, host{}, db{}, command{}, state{}, info{};
    std::int64_t seconds = 0;  // TIME: in this command, or idle that long
    double progress = 0;       // PROGRESS of an ALTER and the like, in percent; 0 when none
};

// A connection that holds what the watched one waits for; its row when the account
// may see it.
struct LockHolder {
    std::uint64_t id = 0;
    std::optional<ProcessRow> process{};
};

struct WaitReading {
    std::optional<ProcessRow> own{};  // the watched connection; absent when it could not be read
    std::string table{};            // what it waits for, "baza.tarifi"; empty when unknown
    bool rowLock = false;           // an InnoDB row lock wait
    // true: the holders are those the server's lock tables name; false: connections
    // that may hold it (the server does not say which).
    bool holdersKnown = false;
    std::vector<LockHolder> holders{};  // the longest-running first
};

// "waiting 7 s: Waiting for table metadata lock (baza.tarifi); held by connection 12
// app@localhost, Sleep 40 s", "...; possibly held by connection 12 ...", "waiting 5 s:
// waiting for a row lock (baza.tarifi); held by ...: SELECT ...", "waiting 9 s: the
// server waits for free disk space (...)", or only "waiting 3 s for the server's
// answer" when nothing could be read.
std::string waitText(std::chrono::seconds waited, const WaitReading& reading);

// "waited 5 s in all for the table baza.tarifi, 1 try; trying again": the pause
// between two tries of a statement that waited for a table.
std::string lockPauseText(std::string_view what, std::chrono::seconds waited, int tries);

// Whether the state is a wait for a table that another connection holds (metadata
// or table-level lock, a flush).
bool waitsForTable(std::string_view state);

// Whether the state is the server's wait for free disk space ("Waiting for someone
// to free space").
bool waitsForDisk(std::string_view state);

// For a run that left on a signal while its statement `own` waited for free disk
// space: the statement still runs on the server, and a new start finishes the job
// once it has ended.
std::string leftWaitingForDiskText(const ProcessRow& own);

// The tables a statement names after TABLE, TABLES, INTO, UPDATE, FROM and JOIN (and
// in LOCK TABLES' list), as "schema.table" in lower case; an unqualified name is in
// defaultSchema. A reading aid for the display, not a parser of SQL.
std::vector<std::string> tablesNamed(std::string_view sql, std::string_view defaultSchema);

// Connections that may hold a table the watched one waits for, when the server does
// not say which: the others working in the same database or whose statement names
// one of the tables, leaving out those that wait themselves (queued behind the
// watched connection) and the server's own threads; the longest-running first.
std::vector<LockHolder> possibleHolders(const std::vector<ProcessRow>& processes, const ProcessRow& own,
                                        const std::vector<std::string>& tables, std::uint64_t watcherId);

}  // namespace live
