#pragma once
// Runs SQL through the mariadb command-line client, so that fixtures are made and
// results checked by a client that is not the one under test. Text goes through as
// bytes (character set "binary"): Windows-1251 data is neither converted nor mangled.
// With host "localhost" and a socket it talks through the socket as the system's root.
#include <string>
#include <vector>

#include "tests/support/server_env.h"

namespace testing_support {

using ResultRows = std::vector<std::vector<std::string>>;

class SqlClient {
public:
    explicit SqlClient(ServerAddress server);

    // Runs a script; throws std::runtime_error with the client's message on failure.
    void run(const std::string& sql) const;
    // Runs one query; cells are tab-separated in the raw output, so query with HEX()
    // wherever a value may hold tabs or line breaks. NULL comes back as "NULL".
    ResultRows rows(const std::string& sql) const;
    // The single value of a one-row, one-column query.
    std::string value(const std::string& sql) const;

    const ServerAddress& server() const { return server_; }

private:
    std::string runClient(const std::string& sql, bool batch) const;
    ServerAddress server_;
};

}  // namespace testing_support
