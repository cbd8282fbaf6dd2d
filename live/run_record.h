#pragma once
// A program's own record of its runs in a database: one row per update, saying
// which run it was, when it began and ended and whether it finished. It lives in a
// table of the program's own beside the data (InnoDB where the server has it, so
// that it replicates with the data on a cluster), where the next start reads it:
// an update recorded as finished is never merged again.
#include <cstdint>
#include <string>

#include "mysql/connection.h"

namespace live {

enum class RunState {
    None,        // no record: no run of this version has touched the database
    Unfinished,  // an update began and has not finished
    Finished,    // the update finished
    Undoing,     // an undo began and has not finished
    Undone,      // the update was undone
};

struct RunRecord {
    RunState state = RunState::None;
    std::int64_t id = 0;   // the record's row
    std::string run;       // the run's token
    std::string started;   // 'YYYY-MM-DD hh:mm:ss', the server's clock
    std::string ended;     // empty while unfinished
};

struct RunRecordTable {
    std::string database;
    std::string table;  // "tariffupdate_runs"
    std::string comment;
};

std::string_view runStateName(RunState state);  // "unfinished", "finished", ...

// The last record of the table, or state None when the table or any row is missing.
RunRecord readLastRun(mysql::TMyConnection& connection, const RunRecordTable& table);

// Makes the table where it is missing and records a new run in the given state;
// returns the record as written (the server's time).
RunRecord recordRun(mysql::TMyConnection& connection, const RunRecordTable& table, RunState state);

// Sets the record's state; Finished and Undone also set the time it ended (on the
// server: record.ended is left empty).
void setRunState(mysql::TMyConnection& connection, const RunRecordTable& table, RunRecord& record, RunState state);

// A token that tells this run from every other one, on any node.
std::string newRunToken();

}  // namespace live
