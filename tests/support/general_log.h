#pragma once
// The server's general query log, read back as a table: the statements a program
// really sent, with the connection that sent them. Tests use it where the text that
// reaches the server matters, and to prove that a statement was not sent at all.
#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/sql_client.h"

namespace testing_support {

struct LoggedCommand {
    std::string thread;    // the connection's id
    std::string type;      // "Connect", "Query", "Init DB", "Quit", ...
    std::string argument;  // the bytes the server received, unchanged
};

// Switches the log on (to the table mysql.general_log, emptied first) for its
// lifetime. The log is global: tests that use it must not run in parallel.
class GeneralLog {
public:
    explicit GeneralLog(const SqlClient& sql);
    ~GeneralLog();
    GeneralLog(const GeneralLog&) = delete;
    GeneralLog& operator=(const GeneralLog&) = delete;

    // Stops logging; later statements (the test's own checks) stay out of the log.
    void stop();

    // Everything logged for the connections that logged in to one of the given
    // databases, in the order the server received it.
    std::vector<LoggedCommand> commandsOfConnectionsTo(const std::vector<std::string>& databases) const;

private:
    const SqlClient& sql_;
    bool running_ = false;
};

// Commands of the given type whose argument starts with the given text.
std::size_t countStartingWith(const std::vector<LoggedCommand>& commands, const std::string& type,
                              const std::string& prefix);

}  // namespace testing_support
