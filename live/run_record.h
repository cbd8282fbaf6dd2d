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

// How far an unfinished update got: every item of its list below `before` is done,
// and no later start touches it again. Written inside each hold of the tables, so it
// commits (or is lost) with the hold's own writes.
struct RunProgress {
    bool any = false;    // a hold finished: the mark below holds
    bool toEnd = false;  // every item is done
    std::string before;  // else the first item not done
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

// Gives a table made by an earlier version the column of the progress mark.
void keepProgressColumn(mysql::TMyConnection& connection, const RunRecordTable& table);

// The mark a finished hold left on the record, if any (none where the table has no
// column for it: an earlier version's run).
RunProgress readProgress(mysql::TMyConnection& connection, const RunRecordTable& table, const RunRecord& record);

// The statement that marks the record's run as done below `before` (to the end when
// `progress.toEnd`, nothing when not `progress.any`), sent inside the hold whose
// writes it vouches for.
std::string progressMarkSql(mysql::TMyConnection& connection, const RunRecordTable& table, const RunRecord& record,
                            const RunProgress& progress);

// A token that tells this run from every other one, on any node.
std::string newRunToken();

}  // namespace live
