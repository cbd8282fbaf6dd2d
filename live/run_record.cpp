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

std::string literal(mysql::TMyConnection& connection, const std::string& value) {
    connection.Open();
    return mysql::quoteString(value, connection.NoBackslashEscapes());
}

RunState stateNamed(const std::string& name) {
    for (RunState state : {RunState::Unfinished, RunState::Finished, RunState::Undoing, RunState::Undone}) {
        if (name == runStateName(state)) return state;
    }
    return RunState::Unfinished;  // a state this version does not know: never taken as finished
}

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
    return engines.RecordCount() > 0 ? " ENGINE=InnoDB" : "";
}

RunRecord readRecord(mysql::TMyConnection& connection, const RunRecordTable& table, const std::string& where) {
    mysql::TMyQuery last(connection, {"SELECT id, run, started, ended, state FROM " +
                               qualifiedName(table.database, table.table) + where + " ORDER BY id DESC LIMIT 1"});
    last.Open();
    RunRecord record;
    if (last.RecordCount() == 0) return record;
    record.id = last.FieldByName("id").AsInteger();
    record.run = last.FieldByName("run").AsString();
    record.started = last.FieldByName("started").AsString();
    record.ended = last.FieldByName("ended").IsNull() ? "" : last.FieldByName("ended").AsString();
    record.state = stateNamed(last.FieldByName("state").AsString());
    return record;
}

}  // namespace

std::string_view runStateName(RunState state) {
    switch (state) {
    case RunState::None: return "none";
    case RunState::Unfinished: return "unfinished";
    case RunState::Finished: return "finished";
    case RunState::Undoing: return "undoing";
    case RunState::Undone: return "undone";
    }
    return "unfinished";
}

RunRecord readLastRun(mysql::TMyConnection& connection, const RunRecordTable& table) {
    if (!tableExists(connection, table)) return {};
    return readRecord(connection, table, "");
}

RunRecord recordRun(mysql::TMyConnection& connection, const RunRecordTable& table, RunState state) {
    const std::string name = qualifiedName(table.database, table.table);
    if (!tableExists(connection, table)) {
        mysql::TMyCommand(connection,
                   {"CREATE TABLE IF NOT EXISTS " + name + " (",
                    "  `id` int NOT NULL AUTO_INCREMENT PRIMARY KEY,",
                    "  `run` varchar(40) NOT NULL,",
                    "  `started` datetime NOT NULL,",
                    "  `ended` datetime NULL,",
                    "  `state` varchar(12) NOT NULL",
                    ")" + engineFor(connection) + " COMMENT=" + literal(connection, table.comment)})
            .Execute();
    }
    const std::string token = newRunToken();
    mysql::TMyCommand(connection, {"INSERT INTO " + name + " (run, started, state) VALUES (" + literal(connection, token) +
                            ", NOW(), " + literal(connection, std::string(runStateName(state))) + ")"})
        .Execute();
    return readRecord(connection, table, " WHERE run=" + literal(connection, token));
}

void setRunState(mysql::TMyConnection& connection, const RunRecordTable& table, RunRecord& record, RunState state) {
    const bool ends = state == RunState::Finished || state == RunState::Undone;
    mysql::TMyCommand(connection, {"UPDATE " + qualifiedName(table.database, table.table) + " SET state=" +
                            literal(connection, std::string(runStateName(state))) + (ends ? ", ended=NOW()" : "") +
                            " WHERE id=" + std::to_string(record.id)})
        .Execute();
    record.state = state;
    record.ended.clear();  // the server's time, not read back
}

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
