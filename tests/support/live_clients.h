#pragma once
// Real second clients beside a run, as a customer's live application gives them: a
// blocker that holds a table the way an application does (an open transaction that
// read it, LOCK TABLES ... READ, a long SELECT), and a reader that queries a table
// every 100 ms and keeps how long its longest answer took.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "mysql/net/session.h"
#include "tests/support/background_program.h"
#include "tests/support/sql_client.h"

namespace testing_support {

enum class Blocker {
    OpenTransaction,  // START TRANSACTION; a SELECT of the table; then idle
    LockTablesRead,   // LOCK TABLES <table> READ; then idle
    LongSelect,       // one SELECT on the table that takes the whole time
};

std::string blockerName(Blocker blocker);

// The mariadb client, in the background, holding `table` ("baza.tarifi") for
// `hold`, logged in to the table's database as an application is; the constructor
// returns once the server shows it holding.
class BlockingClient {
public:
    BlockingClient(const SqlClient& sql, Blocker blocker, const std::string& table, std::chrono::seconds hold);
    ~BlockingClient();  // release()
    BlockingClient(const BlockingClient&) = delete;
    BlockingClient& operator=(const BlockingClient&) = delete;

    // Ends its connection now (KILL), which frees what it holds.
    void release();
    // Its CONNECTION_ID() while it holds; "0" once it is gone.
    std::string connectionId() const;

private:
    const SqlClient& sql_;
    std::unique_ptr<BackgroundProgram> client_;
};

// How a client playing the application logs in: the client layer, over TCP, as root.
mysql::ConnectParams applicationLogin(const ServerAddress& server);

// A client of its own (the client layer over TCP) that runs `query` every 100 ms on
// a thread until stopped.
class ApplicationReader {
public:
    ApplicationReader(const ServerAddress& server, std::string query);
    ~ApplicationReader();
    ApplicationReader(const ApplicationReader&) = delete;
    ApplicationReader& operator=(const ApplicationReader&) = delete;

    // Stops the thread (after the query on its way is answered).
    void stop();
    std::chrono::milliseconds longestWait() const { return std::chrono::milliseconds(longestMs_.load()); }
    int queries() const { return queries_.load(); }
    // The first error any query met; empty when none did.
    std::string firstError() const;

private:
    void run(const ServerAddress& server, const std::string& query);
    std::atomic<bool> stop_{false};
    std::atomic<long> longestMs_{0};
    std::atomic<int> queries_{0};
    std::string firstError_;  // written by the thread until it ends
    std::thread thread_;
};

}  // namespace testing_support
