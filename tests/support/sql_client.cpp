/*
 * Runs SQL through the mariadb command-line client as root, feeding the SQL on standard input and
 * splitting batch output into rows of tab-separated cells. value narrows rows down to a single
 * cell.
 */
#include "tests/support/sql_client.h"

#include <sstream>
#include <stdexcept>

#include "tests/support/program_run.h"

namespace testing_support {

SqlClient::SqlClient(ServerAddress server) : server_(std::move(server)) {}

std::string SqlClient::runClient(const std::string& sql, bool batch) const {
    // --no-defaults keeps option files from changing how the client connects.
    std::vector<std::string> args{"mariadb", "--no-defaults", "-h", server_.host,
                                  "-P", std::to_string(server_.port), "-uroot",
                                  "--default-character-set=binary"};
    // "localhost" with a socket: the system's root by unix_socket, as a server that
    // takes TCP clients over TLS only is set up from.
    if (server_.host == "localhost" && !server_.socket.empty()) {
        args.insert(args.end(), {"--protocol=socket", "--socket=" + server_.socket});
    }
    if (batch) {
        args.insert(args.end(), {"--batch", "--raw", "--skip-column-names"});
    }
    // The password travels in MYSQL_PWD rather than on the command line. A non-zero exit throws
    // with the client's stderr and the first 500 bytes of the SQL.
    ProgramRun run = runProgram(args, {{"MYSQL_PWD", server_.password}}, sql);
    if (run.exitCode != 0) {
        throw std::runtime_error("mariadb client failed: " + run.err + "\nSQL: " + sql.substr(0, 500));
    }
    return run.out;
}

void SqlClient::run(const std::string& sql) const { runClient(sql, false); }

ResultRows SqlClient::rows(const std::string& sql) const {
    ResultRows result;
    std::istringstream lines(runClient(sql, true));
    // Each output line is a row, and a line without tabs gives one cell. So "1\tNULL" becomes
    // {"1","NULL"} and an empty line becomes {""}.
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            cells.push_back(line.substr(start, tab - start));
        }
        cells.push_back(line.substr(start));
        result.push_back(std::move(cells));
    }
    return result;
}

std::string SqlClient::value(const std::string& sql) const {
    const ResultRows result = rows(sql);
    // Throws unless there is exactly one row of one cell, so an empty result is an error rather
    // than "".
    if (result.size() != 1 || result[0].size() != 1) {
        throw std::runtime_error("expected one value from: " + sql);
    }
    return result[0][0];
}

}  // namespace testing_support
