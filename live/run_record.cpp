/*
 * Keeps a program's table of its runs. readLastRun and readProgress only read it. recordRun
 * creates the table where it is missing, or adds the done_before column to an older one, then
 * inserts a row keyed by a fresh token and reads that row back by the token. setRunState later
 * updates the row by its id, and progressMarkSql only builds an UPDATE that the caller sends
 * itself. Every string value in the SQL goes through literal, so its quoting follows the
 * connection's backslash mode.
 */
#include "live/run_record.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "live/kept_copy.h"
#include "mysql/command.h"
#include "mysql/literal.h"
#include "mysql/query.h"

namespace live {
namespace {

// The connection is opened before NoBackslashEscapes is asked, so the quoting is chosen on a live
// connection rather than an unopened one.
std::string literal(mysql::TMyConnection& connection, const std::string& value) {
    connection.Open();
    return mysql::quoteString(value, connection.NoBackslashEscapes());
}

// None is not in the list, so a stored "none" also comes back as Unfinished.
RunState stateNamed(const std::string& name) {
    for (RunState state : {RunState::Unfinished, RunState::Finished, RunState::Undoing, RunState::Undone}) {
        if (name == runStateName(state)) return state;
    }
    return RunState::Unfinished;  // a state this version does not know: never taken as finished
}

// Asks information_schema rather than the table itself, so a missing table gives false instead of
// a failed query.
bool tableExists(mysql::TMyConnection& connection, const RunRecordTable& table) {
    mysql::TMyQuery check(connection, {"SELECT table_name FROM information_schema.tables WHERE table_schema=" +
                                literal(connection, table.database) +
                                " AND table_name=" + literal(connection, table.table)});
    check.Open();
    return check.RecordCount() > 0;
}

// InnoDB replicates on every cluster and survives a crash; a server without it keeps
// the record in its default engine.
std::string engineFor(mysql::TMyConnection& connection) {
    mysql::TMyQuery engines(connection,
                     {"SELECT support FROM information_schema.engines WHERE engine='InnoDB' AND support IN ('YES', "
                      "'DEFAULT')"});
    engines.Open();
    // The clause has a leading space so it can follow ")" directly; an empty string leaves the
    // server's default engine.
    return engines.RecordCount() > 0 ? " ENGINE=InnoDB" : "";
}

// `where` is appended as it stands, so it must be empty or begin with a space. ORDER BY id DESC
// LIMIT 1 takes the newest matching row. No row gives the default record: state None, id 0.
RunRecord readRecord(mysql::TMyConnection& connection, const RunRecordTable& table, const std::string& where) {
    mysql::TMyQuery last(connection, {"SELECT id, run, started, ended, state FROM " +
                               qualifiedName(table.database, table.table) + where + " ORDER BY id DESC LIMIT 1"});
    last.Open();
    RunRecord record;
    if (last.RecordCount() == 0) return record;
    record.id = last.FieldByName("id").AsInteger();
    record.run = last.FieldByName("run").AsString();
    record.started = last.FieldByName("started").AsString();
    // A NULL ended becomes the empty string, which RunRecord uses for a run still open.
    record.ended = last.FieldByName("ended").IsNull() ? "" : last.FieldByName("ended").AsString();
    record.state = stateNamed(last.FieldByName("state").AsString());
    return record;
}

bool hasProgressColumn(mysql::TMyConnection& connection, const RunRecordTable& table);

}  // namespace

std::string_view runStateName(RunState state) {
    switch (state) {
    case RunState::None: return "none";
    case RunState::Unfinished: return "unfinished";
    case RunState::Finished: return "finished";
    case RunState::Undoing: return "undoing";
    case RunState::Undone: return "undone";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to RunState.
    return "unfinished";
}

RunRecord readLastRun(mysql::TMyConnection& connection, const RunRecordTable& table) {
    // The SELECT in readRecord would fail on a database the program has never run against, so a
    // missing table gives None first.
    if (!tableExists(connection, table)) return {};
    return readRecord(connection, table, "");
}

RunRecord recordRun(mysql::TMyConnection& connection, const RunRecordTable& table, RunState state) {
    const std::string name = qualifiedName(table.database, table.table);
    if (!tableExists(connection, table)) {
        // IF NOT EXISTS keeps the CREATE from failing when the table appears between the check and
        // this statement. The new table already has done_before, so only an existing table needs
        // keepProgressColumn.
        mysql::TMyCommand(connection,
                   {"CREATE TABLE IF NOT EXISTS " + name + " (",
                    "  `id` int NOT NULL AUTO_INCREMENT PRIMARY KEY,",
                    "  `run` varchar(40) NOT NULL,",
                    "  `started` datetime NOT NULL,",
                    "  `ended` datetime NULL,",
                    "  `state` varchar(12) NOT NULL,",
                    "  `done_before` varchar(64) NULL",
                    ")" + engineFor(connection) + " COMMENT=" + literal(connection, table.comment)})
            .Execute();
    } else {
        keepProgressColumn(connection, table);
    }
    // The id comes from AUTO_INCREMENT and is not returned by the INSERT. The row is found again
    // by this token, which yields the id, the server's NOW() for started, and the state.
    const std::string token = newRunToken();
    mysql::TMyCommand(connection, {"INSERT INTO " + name + " (run, started, state) VALUES (" + literal(connection, token) +
                            ", NOW(), " + literal(connection, std::string(runStateName(state))) + ")"})
        .Execute();
    return readRecord(connection, table, " WHERE run=" + literal(connection, token));
}

void setRunState(mysql::TMyConnection& connection, const RunRecordTable& table, RunRecord& record, RunState state) {
    // Only Finished and Undone stamp ended. Moving to Undoing or Unfinished leaves any stored
    // ended as it was.
    const bool ends = state == RunState::Finished || state == RunState::Undone;
    mysql::TMyCommand(connection, {"UPDATE " + qualifiedName(table.database, table.table) + " SET state=" +
                            literal(connection, std::string(runStateName(state))) + (ends ? ", ended=NOW()" : "") +
                            " WHERE id=" + std::to_string(record.id)})
        .Execute();
    record.state = state;
    record.ended.clear();  // the server's time, not read back
}

namespace {

// The progress mark as it is stored: NULL none, "" every item, else the first not done.
bool hasProgressColumn(mysql::TMyConnection& connection, const RunRecordTable& table) {
    // Matches this exact database, table and column name, so it is true only when done_before
    // exists.
    mysql::TMyQuery check(connection, {"SELECT column_name FROM information_schema.columns WHERE table_schema=" +
                                       literal(connection, table.database) + " AND table_name=" +
                                       literal(connection, table.table) + " AND column_name='done_before'"});
    check.Open();
    return check.RecordCount() > 0;
}

}  // namespace

void keepProgressColumn(mysql::TMyConnection& connection, const RunRecordTable& table) {
    // Checked first so that repeated calls add the column at most once; recordRun calls this on
    // every existing table.
    if (hasProgressColumn(connection, table)) return;
    mysql::TMyCommand(connection, {"ALTER TABLE " + qualifiedName(table.database, table.table) +
                                   " ADD COLUMN `done_before` varchar(64) NULL"})
        .Execute();
}

RunProgress readProgress(mysql::TMyConnection& connection, const RunRecordTable& table, const RunRecord& record) {
    // An id of 0 is the default record readLastRun gives when it finds none. A missing table or
    // column means no mark, so `any` is false.
    if (record.id == 0 || !tableExists(connection, table) || !hasProgressColumn(connection, table)) return {};
    mysql::TMyQuery mark(connection, {"SELECT done_before FROM " + qualifiedName(table.database, table.table) +
                                      " WHERE id=" + std::to_string(record.id)});
    mark.Open();
    // A NULL mark means no hold has finished yet.
    if (mark.RecordCount() == 0 || mark.FieldByName("done_before").IsNull()) return {};
    const std::string before = mark.FieldByName("done_before").AsString();
    // "" is read back as toEnd; "B17" gives any, not toEnd, before "B17".
    return {.any = true, .toEnd = before.empty(), .before = before};
}

std::string progressMarkSql(mysql::TMyConnection& connection, const RunRecordTable& table, const RunRecord& record,
                            const RunProgress& progress) {
    // The inverse of readProgress: not any gives NULL, toEnd gives '' whatever `before` holds, and
    // otherwise `before` is quoted.
    const std::string mark =
        !progress.any ? std::string("NULL") : literal(connection, progress.toEnd ? std::string() : progress.before);
    return "UPDATE " + qualifiedName(table.database, table.table) + " SET done_before=" + mark +
           " WHERE id=" + std::to_string(record.id);
}

// Seconds since the epoch in hex, a dash, then two random 32-bit values of 8 hex digits each. That
// is at most 16+1+16 = 33 characters, within the 41-byte buffer and the varchar(40) column.
std::string newRunToken() {
    std::random_device random;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    char token[41];
    std::snprintf(token, sizeof token, "%llx-%08x%08x",
                  static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::seconds>(now).count()),
                  random(), random());
    return token;
}

}  // namespace live
