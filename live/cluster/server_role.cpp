#include "live/cluster/server_role.h"

#include <cstdio>
#include <cstdlib>

#include "mysql/literal.h"
#include "mysql/net/errors.h"
#include "mysql/query.h"
#include "rtl/ascii_case.h"

namespace live::cluster {
namespace {

// Server errors that mean "this statement is not for you here": a missing privilege
// (1227 ER_SPECIFIC_ACCESS_DENIED_ERROR, 1142/1044 access denied) or a server that
// knows no such statement (1064 syntax: MySQL has no SHOW ALL SLAVES STATUS).
bool notAvailable(const mysql::EMyError& error) {
    const int code = error.errorCode();
    return code == 1227 || code == 1142 || code == 1044 || code == 1064;
}

bool deniedPrivilege(const mysql::EMyError& error) { return error.errorCode() != 1064; }

// The first replication source the server lists, if it lists one.
void readSource(mysql::TMyConnection& connection, const char* statement, ServerRole& role) {
    mysql::TMyQuery status(connection, {statement});
    status.Open();
    if (status.RecordCount() == 0) return;
    role.replication = Replication::Replicas;
    const mysql::TField* host = status.FindField("Master_Host");
    const mysql::TField* port = status.FindField("Master_Port");
    if (host == nullptr) host = status.FindField("Source_Host");
    if (port == nullptr) port = status.FindField("Source_Port");
    if (host != nullptr && !host->IsNull() && !host->AsString().empty()) {
        role.primary = host->AsString() + (port != nullptr && !port->IsNull() ? ":" + port->AsString() : "");
    }
}

// MariaDB 10.5.9 and later read the status with SLAVE MONITOR (REPLICA MONITOR);
// older MariaDB and MySQL with REPLICATION CLIENT.
std::string monitorPrivilegeOf(const std::string& version) {
    if (version.find("MariaDB") == std::string::npos) return "REPLICATION CLIENT";
    int major = 0, minor = 0, patch = 0;
    if (std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch) != 3) return "SLAVE MONITOR";
    const bool newer = major > 10 || (major == 10 && (minor > 5 || (minor == 5 && patch >= 9)));
    return newer ? "SLAVE MONITOR" : "REPLICATION CLIENT";
}

std::string accountOf(const std::string& currentUser) {
    const std::size_t at = currentUser.rfind('@');
    const std::string user = currentUser.substr(0, at);
    const std::string host = at == std::string::npos ? "%" : currentUser.substr(at + 1);
    return mysql::quoteString(user, true) + "@" + mysql::quoteString(host, true);
}

// Without the privilege the status cannot be listed. Running replication threads
// are public, and so are two marks a replica keeps with replication stopped: the
// position of the last replicated change it applied, and the heartbeat period a
// source was given with. A server with neither has never replicated.
void readWithoutPrivilege(mysql::TMyConnection& connection, ServerRole& role) {
    mysql::TMyQuery running(connection, {"SHOW GLOBAL STATUS WHERE Variable_name IN "
                                         "('Slave_running', 'Slaves_running', 'Slave_heartbeat_period')"});
    running.Open();
    bool everGivenASource = false;
    for (; !running.Eof(); running.Next()) {
        const std::string name = rtl::lowerAscii(running.FieldByName("Variable_name").AsString());
        const std::string value = running.FieldByName("Value").AsString();
        if (name == "slave_heartbeat_period") {
            everGivenASource = !value.empty() && std::strtod(value.c_str(), nullptr) != 0;
        } else if (value != "0" && value != "OFF" && !value.empty()) {
            role.replication = Replication::Replicas;
        }
    }
    if (role.replication == Replication::Replicas) return;
    mysql::TMyQuery account(connection, {"SELECT CURRENT_USER() AS account"});
    account.Open();
    const std::string grant = "GRANT " + role.monitorPrivilege + " ON *.* TO " +
                              accountOf(account.FieldByName("account").AsString()) + ";";
    mysql::TMyQuery applied(connection, {"SELECT IFNULL(@@gtid_slave_pos, '') AS applied"});
    bool everApplied = true;  // a server that keeps no such mark cannot show it has not
    try {
        applied.Open();
        everApplied = !applied.FieldByName("applied").AsString().empty();
    } catch (const mysql::EMyError& error) {
        if (error.errorCode() != 1193) throw;  // MySQL: no such variable
    }
    if (everGivenASource || everApplied) {
        role.replication = Replication::Unknown;
        if (!role.monitorPrivilege.empty()) role.monitorGrant = grant;
    }
}

void readReplication(mysql::TMyConnection& connection, ServerRole& role, const std::string& version) {
    bool denied = false;
    for (const char* statement : {"SHOW ALL SLAVES STATUS", "SHOW SLAVE STATUS"}) {
        try {
            readSource(connection, statement, role);
            return;
        } catch (const mysql::EMyError& error) {
            if (!notAvailable(error)) throw;
            denied = denied || deniedPrivilege(error);
        }
    }
    if (denied) role.monitorPrivilege = monitorPrivilegeOf(version);
    readWithoutPrivilege(connection, role);
}

}  // namespace

// SHOW VARIABLES answers on MariaDB and MySQL alike; a server without Galera has
// no wsrep variables at all.
ServerRole readServerRole(mysql::TMyConnection& connection) {
    ServerRole role;
    std::string version;
    mysql::TMyQuery variables(connection, {"SHOW GLOBAL VARIABLES WHERE Variable_name IN "
                                           "('read_only', 'wsrep_on', 'wsrep_node_name', 'version')"});
    variables.Open();
    for (; !variables.Eof(); variables.Next()) {
        const std::string name = rtl::lowerAscii(variables.FieldByName("Variable_name").AsString());
        const std::string value = variables.FieldByName("Value").AsString();
        if (name == "read_only") role.readOnly = value == "ON";
        if (name == "wsrep_on") role.galera = value == "ON";
        if (name == "wsrep_node_name") role.nodeName = value;
        if (name == "version") version = value;
    }
    readReplication(connection, role, version);
    return role;
}

bool refusesChanges(const ServerRole& role) { return role.readOnly || role.replication != Replication::None; }

namespace {

std::string onItsPrimary(const ServerRole& role) {
    return "run the update on its primary" + (role.primary.empty() ? std::string() : ", " + role.primary);
}

std::string cannotTell(const ServerRole& role) {
    return "this account cannot tell whether the server replicates from a primary (reading the replication "
           "status needs the privilege " +
           (role.monitorPrivilege.empty() ? std::string("to read it") : role.monitorPrivilege) +
           ") and the server has replicated before";
}

std::string grantToTell(const ServerRole& role) {
    return role.monitorGrant.empty() ? std::string() : " (" + role.monitorGrant + ")";
}

}  // namespace

std::string refusalAdvice(const ServerRole& role) {
    switch (role.replication) {
    case Replication::Replicas: return "this server is a replica: " + onItsPrimary(role);
    case Replication::Unknown:
        return "give the account the privilege " + role.monitorPrivilege + grantToTell(role) +
               ", or run the update on the primary if this server is a replica";
    case Replication::None: break;
    }
    return "this server is read-only: run the update on the server the application writes to, or turn "
           "read_only off (SET GLOBAL read_only=0) if this is that server";
}

std::string refusalMessage(const ServerRole& role) {
    switch (role.replication) {
    case Replication::Replicas: return "this server is a replica (read-only): " + onItsPrimary(role);
    case Replication::Unknown:
        return std::string(role.readOnly ? "this server is read-only, and " : "") + cannotTell(role) +
               ": nothing is changed on a server that may be a replica. Give the account " +
               role.monitorPrivilege + grantToTell(role) + ", or run the update on the primary";
    case Replication::None: break;
    }
    return "this server is read-only (read_only is ON) and replicates from no primary: run the update on the "
           "server the application writes to";
}

}  // namespace live::cluster
