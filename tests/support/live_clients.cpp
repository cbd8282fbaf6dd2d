/*
 * Starts second clients that compete with a program under test. BlockingClient runs the mariadb
 * command-line client as a background process with a script from holdSql, then polls the process
 * list until the marked SLEEP is running. connectionId finds that connection again by the same
 * marker, and release kills it and waits for the process to end. ApplicationReader opens its own
 * connection on a thread and loops over a query, recording the longest round trip, a count and the
 * first error; the test reads these after stop.
 */
#include "tests/support/live_clients.h"

#include <stdexcept>

#include "mysql/connection.h"
#include "rtl/exception.h"

namespace testing_support {
namespace {

// Marks the blocker's statement so that the server's process list shows it.
const std::string kMarker = "'live-blocker'";

// Each script ends in the marked SLEEP, which the constructor and connectionId look for.
// OpenTransaction reads the table first so that the open transaction holds it. LockTablesRead
// keeps the lock for the whole sleep. LongSelect makes the sleeping select itself read from the
// table.
std::string holdSql(Blocker blocker, const std::string& table, std::chrono::seconds hold) {
    const std::string sleep = "SELECT " + kMarker + ", SLEEP(" + std::to_string(hold.count()) + ")";
    switch (blocker) {
    case Blocker::OpenTransaction:
        return "START TRANSACTION; SELECT COUNT(*) FROM " + table + "; " + sleep + "; COMMIT;";
    case Blocker::LockTablesRead:
        return "LOCK TABLES " + table + " READ; " + sleep + "; UNLOCK TABLES;";
    case Blocker::LongSelect:
        return sleep + " FROM " + table + " LIMIT 1;";
    }
    return {};
}

}  // namespace

std::string blockerName(Blocker blocker) {
    switch (blocker) {
    case Blocker::OpenTransaction: return "OpenTransaction";
    case Blocker::LockTablesRead: return "LockTablesRead";
    case Blocker::LongSelect: return "LongSelect";
    }
    return {};
}

BlockingClient::BlockingClient(const SqlClient& sql, Blocker blocker, const std::string& table,
                               std::chrono::seconds hold)
    : sql_(sql) {
    const ServerAddress& server = sql.server();
    // The last argument is the part of "db.table" before the first dot, so the client logs in to
    // that database. The password travels in MYSQL_PWD rather than on the command line, and
    // --no-defaults keeps option files out.
    client_ = std::make_unique<BackgroundProgram>(
        std::vector<std::string>{"mariadb", "--no-defaults", "-h", server.host, "-P", std::to_string(server.port),
                                 "-uroot", "-e", holdSql(blocker, table, hold), table.substr(0, table.find('.'))},
        BackgroundProgram::Environment{{"MYSQL_PWD", server.password}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until exactly one connection in 'User sleep' carries the marker. The sleep is the
    // script's last step, so by then the transaction or lock is already taken. If the client exits
    // early or 30 s pass, it throws with the client's error output.
    while (sql_.value("SELECT COUNT(*) FROM information_schema.processlist WHERE state='User sleep' AND info LIKE "
                      "'%live-blocker%'") != "1") {
        if (!client_->running() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the blocking client did not get to hold " + table + ": " + client_->errors());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

BlockingClient::~BlockingClient() {
    try {
        release();
    } catch (...) {
    }
}

std::string BlockingClient::connectionId() const {
    // The id condition leaves out this query's own connection, whose text also contains the
    // marker. MAX picks one id if several match, and IFNULL gives "0" when none does.
    return sql_.value("SELECT IFNULL(MAX(id), 0) FROM information_schema.processlist WHERE info LIKE "
                      "'%live-blocker%' AND id <> CONNECTION_ID()");
}

void BlockingClient::release() {
    if (!client_) return;
    // Killing the connection ends the sleep at once, so the client exits without waiting out the
    // hold. A second call does nothing, because client_ has been reset.
    if (const std::string id = connectionId(); id != "0") sql_.run("KILL CONNECTION " + id);
    client_->wait(std::chrono::seconds(30));
    client_.reset();
}

// The thread starts in the member initializer. server and query are copied into the lambda, and
// since thread_ is declared last, stop_, the counters and firstError_ exist before it runs.
ApplicationReader::ApplicationReader(const ServerAddress& server, std::string query)
    : thread_([this, server, query = std::move(query)] { run(server, query); }) {}

ApplicationReader::~ApplicationReader() { stop(); }

void ApplicationReader::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string ApplicationReader::firstError() const {
    // The thread writes firstError_ without a lock, so the value is returned only after the thread
    // has been joined.
    return thread_.joinable() ? std::string("(still running)") : firstError_;
}

mysql::ConnectParams applicationLogin(const ServerAddress& server) {
    mysql::ConnectParams params;
    params.host = server.host;
    params.port = server.port;
    params.protocol = mysql::Protocol::Tcp;
    params.user = "root";
    params.password = server.password;
    return params;
}

void ApplicationReader::run(const ServerAddress& server, const std::string& query) {
    try {
        // An error while opening ends the thread with firstError_ set. An error in a single query
        // is recorded and the loop goes on, so one failed query does not stop the measurement.
        mysql::TMyConnection connection(applicationLogin(server));
        connection.Open();
        while (!stop_) {
            const auto sent = std::chrono::steady_clock::now();
            try {
                connection.Execute(query);
            } catch (const rtl::Exception& error) {
                if (firstError_.empty()) firstError_ = error.message();
            }
            // took counts from sending the query to its answer, so it includes any wait on a lock
            // held by the program under test. The 100 ms pause comes after the measurement.
            const long took = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - sent).count();
            if (took > longestMs_) longestMs_ = took;
            ++queries_;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } catch (const std::exception& error) {
        if (firstError_.empty()) firstError_ = error.what();
    }
}

}  // namespace testing_support
