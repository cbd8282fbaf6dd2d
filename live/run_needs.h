#pragma once
// What a run needs of a database and its server, checked with reads before the
// database's first change: a statement longer than max_allowed_packet is refused
// only when it is sent, and a missing privilege only at the statement that needs
// it, both possibly after earlier statements have changed tables.
#include <cstddef>
#include <string>
#include <vector>

#include "mysql/connection.h"

namespace live {

struct RunNeeds {
    std::string database;
    std::vector<std::string> privileges;  // as GRANT names them: "SELECT", "LOCK TABLES"
    std::size_t longestStatement = 0;     // bytes of the longest statement's text
};

// The packet that carries a statement: its text after the command byte.
std::size_t packetFor(std::size_t statementBytes);
// The value to set max_allowed_packet to: the packet, rounded up to the 1 KiB
// steps the server keeps.
std::size_t packetSettingFor(std::size_t statementBytes);

// "GRANT LOCK TABLES, ALTER ON `baza`.* TO 'maint'@'localhost'" for the account
// CURRENT_USER() names as "maint@localhost".
std::string grantStatement(const std::vector<std::string>& privileges, const std::string& database,
                           const std::string& currentUser);

// Throws EAdvisedError (fix first) when max_allowed_packet is smaller than the
// longest statement's packet, or when the account surely lacks a privilege on the
// database. Privileges that may come from where the account cannot read them (an
// active role, grants to PUBLIC) are taken as held.
void checkRunNeeds(mysql::TMyConnection& connection, const RunNeeds& needs);

}  // namespace live
