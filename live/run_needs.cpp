#include "live/run_needs.h"

#include <algorithm>
#include <set>

#include "live/failure_advice.h"
#include "mysql/literal.h"
#include "mysql/query.h"

namespace live {
namespace {

std::string upperAscii(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
}

// The privileges the account holds on the database as information_schema shows
// them: global ones, those of database grants whose name or pattern covers it, and
// any granted on one of its tables or columns (which may be the ones the run uses).
// Patterns compare as the server's own matching does, with "\" escaping "_" and "%"
// whatever the session's sql_mode.
std::set<std::string> heldPrivileges(mysql::TMyConnection& connection, const std::string& database) {
    const std::string name = mysql::quoteString(database, connection.NoBackslashEscapes());
    mysql::TMyQuery held(
        connection,
        {"SELECT PRIVILEGE_TYPE AS p FROM information_schema.USER_PRIVILEGES",
         "UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES",
         "  WHERE " + name + " LIKE TABLE_SCHEMA ESCAPE CHAR(92)",
         "UNION SELECT PRIVILEGE_TYPE FROM information_schema.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = " + name,
         "UNION SELECT PRIVILEGE_TYPE FROM information_schema.COLUMN_PRIVILEGES WHERE TABLE_SCHEMA = " + name});
    held.Open();
    std::set<std::string> found;
    for (; !held.Eof(); held.Next()) found.insert(upperAscii(held.FieldByName("p").AsString()));
    return found;
}

// An active role's privileges and those granted to PUBLIC are not in the account's
// information_schema rows.
bool grantsOutOfSight(mysql::TMyConnection& connection, const std::string& role) {
    if (!role.empty() && role != "NONE") return true;
    try {
        mysql::TMyQuery publicGrants(connection, {"SHOW GRANTS FOR PUBLIC"});
        publicGrants.Open();
        return publicGrants.RecordCount() > 0;
    } catch (const mysql::EDatabaseError&) {
        return false;  // a server without PUBLIC
    }
}

std::string quotedAccount(const std::string& currentUser) {
    const std::size_t at = currentUser.rfind('@');
    const std::string user = currentUser.substr(0, at);
    const std::string host = at == std::string::npos ? "%" : currentUser.substr(at + 1);
    return mysql::quoteString(user, true) + "@" + mysql::quoteString(host, true);
}

}  // namespace

std::size_t packetFor(std::size_t statementBytes) { return statementBytes + 1; }

std::size_t packetSettingFor(std::size_t statementBytes) {
    constexpr std::size_t kStep = 1024;
    return (packetFor(statementBytes) + kStep - 1) / kStep * kStep;
}

std::string grantStatement(const std::vector<std::string>& privileges, const std::string& database,
                           const std::string& currentUser) {
    std::string list;
    for (const std::string& privilege : privileges) list += (list.empty() ? "" : ", ") + privilege;
    return "GRANT " + list + " ON " + mysql::quoteIdentifier(database) + ".* TO " + quotedAccount(currentUser);
}

void checkRunNeeds(mysql::TMyConnection& connection, const RunNeeds& needs) {
    mysql::TMyQuery facts(connection, {"SELECT @@max_allowed_packet AS packet, CURRENT_USER() AS account,",
                                       "  IFNULL(CURRENT_ROLE(), '') AS role"});
    facts.Open();
    const auto allowed = static_cast<std::size_t>(facts.FieldByName("packet").AsInteger());
    if (allowed < packetFor(needs.longestStatement)) {
        const std::string size = std::to_string(packetSettingFor(needs.longestStatement));
        throw fixFirst("The server's max_allowed_packet is " + std::to_string(allowed) +
                           " bytes; the run sends a statement of " + std::to_string(needs.longestStatement) +
                           " bytes to " + needs.database + " and needs max_allowed_packet = " + size +
                           " or more. Nothing was changed in " + needs.database,
                       "the server's max_allowed_packet (SET GLOBAL max_allowed_packet = " + size +
                           ", and max_allowed_packet = " + size + " under [mysqld] in its settings)");
    }
    const std::string account = facts.FieldByName("account").AsString();
    if (grantsOutOfSight(connection, facts.FieldByName("role").AsString())) return;
    const std::set<std::string> held = heldPrivileges(connection, needs.database);
    std::vector<std::string> missing;
    for (const std::string& privilege : needs.privileges) {
        if (!held.contains(privilege)) missing.push_back(privilege);
    }
    if (missing.empty()) return;
    const std::string grant = grantStatement(missing, needs.database, account);
    std::string names;
    for (const std::string& privilege : missing) names += (names.empty() ? "" : ", ") + privilege;
    // The GRANT is pasted into the client as it stands: it ends in its ";", and what
    // follows is a comment there, whatever an error box appends to the text.
    throw fixFirst("The account " + account + " lacks " + names + " on " + needs.database +
                       ", which the run needs: nothing was changed in " + needs.database +
                       ". As an administrator, in the mariadb client: " + grant + "; -- then start again",
                   "the account's privileges: " + grant);
}

}  // namespace live
