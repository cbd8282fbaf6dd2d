#include "tests/support/general_log.h"

#include <stdexcept>

namespace testing_support {
namespace {

std::string fromHex(const std::string& hex) {
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

bool isUpperHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// MariaDB writes every byte above 0x7F of a logged statement into the log table as
// the four characters \xHH; this gives the statement its bytes back.
std::string withLoggedBytesRestored(const std::string& logged) {
    std::string bytes;
    bytes.reserve(logged.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        if (logged[i] == '\\' && i + 3 < logged.size() && logged[i + 1] == 'x' && isUpperHexDigit(logged[i + 2]) &&
            isUpperHexDigit(logged[i + 3]) && static_cast<unsigned char>(logged[i + 2]) >= '8') {
            bytes += static_cast<char>(std::stoi(logged.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            bytes += logged[i];
        }
    }
    return bytes;
}

std::string quotedList(const std::vector<std::string>& databases) {
    std::string list;
    for (const std::string& database : databases) {
        if (!list.empty()) list += ", ";
        list += "'" + database + "'";
    }
    return list;
}

}  // namespace

GeneralLog::GeneralLog(const SqlClient& sql) : sql_(sql) {
    sql_.run("SET GLOBAL general_log=0; SET GLOBAL log_output='TABLE';"
             " TRUNCATE TABLE mysql.general_log; SET GLOBAL general_log=1;");
    running_ = true;
}

GeneralLog::~GeneralLog() {
    try {
        stop();
    } catch (const std::exception&) {
        // The server may already be gone; there is nothing left to switch off then.
    }
}

void GeneralLog::stop() {
    if (!running_) return;
    running_ = false;
    sql_.run("SET GLOBAL general_log=0;");
}

std::vector<LoggedCommand> GeneralLog::commandsOfConnectionsTo(const std::vector<std::string>& databases) const {
    // The login line reads "root@127.0.0.1 on <database> using TCP/IP"; the SQL
    // client of the tests logs in without a database. Arguments go through as hex
    // because they hold line breaks and tabs.
    const ResultRows rows = sql_.rows(
        "SELECT thread_id, command_type, HEX(argument) FROM mysql.general_log"
        " WHERE thread_id IN (SELECT thread_id FROM mysql.general_log WHERE command_type='Connect'"
        " AND SUBSTRING_INDEX(SUBSTRING_INDEX(CONVERT(argument USING latin1), ' on ', -1), ' ', 1) IN (" +
        quotedList(databases) + "))");
    std::vector<LoggedCommand> commands;
    for (const auto& row : rows) {
        if (row.size() != 3) throw std::runtime_error("unexpected general log row");
        commands.push_back({row[0], row[1], withLoggedBytesRestored(fromHex(row[2]))});
    }
    return commands;
}

std::size_t countStartingWith(const std::vector<LoggedCommand>& commands, const std::string& type,
                              const std::string& prefix) {
    std::size_t count = 0;
    for (const LoggedCommand& command : commands) {
        if (command.type == type && command.argument.compare(0, prefix.size(), prefix) == 0) ++count;
    }
    return count;
}

}  // namespace testing_support
