#include "mysql/cluster/server_role.h"

#include "mysql/errors.h"
#include "mysql/query.h"
#include "mysql/sql_text.h"

namespace mysql::cluster {
namespace {

// Server errors that mean "this statement is not for you here": a missing privilege
// (1227 ER_SPECIFIC_ACCESS_DENIED_ERROR, 1142/1044 access denied) or a server that
// knows no such statement (1064 syntax: MySQL has no SHOW ALL SLAVES STATUS).
bool notAvailable(const EMyError& error) {
    const int code = error.errorCode();
    return code == 1227 || code == 1142 || code == 1044 || code == 1064;
}

// The first replication source the server lists, if it lists one.
void readSource(TMyConnection& connection, const char* statement, ServerRole& role) {
    TMyQuery status(connection, {statement});
    status.Open();
    if (status.RecordCount() == 0) return;
    role.replicating = true;
    const TField* host = status.FindField("Master_Host");
    const TField* port = status.FindField("Master_Port");
    if (host == nullptr) host = status.FindField("Source_Host");
    if (port == nullptr) port = status.FindField("Source_Port");
    if (host != nullptr && !host->IsNull() && !host->AsString().empty()) {
        role.primary = host->AsString() + (port != nullptr && !port->IsNull() ? ":" + port->AsString() : "");
    }
}

void readReplication(TMyConnection& connection, ServerRole& role) {
    for (const char* statement : {"SHOW ALL SLAVES STATUS", "SHOW SLAVE STATUS"}) {
        try {
            readSource(connection, statement, role);
            return;
        } catch (const EMyError& error) {
            if (!notAvailable(error)) throw;
        }
    }
    // Without the privilege: whether replication threads run is public.
    TMyQuery running(connection, {"SHOW GLOBAL STATUS LIKE 'Slave%running'"});
    running.Open();
    for (; !running.Eof(); running.Next()) {
        const std::string value = running.FieldByName("Value").AsString();
        if (value != "0" && value != "OFF" && !value.empty()) role.replicating = true;
    }
}

}  // namespace

// SHOW VARIABLES answers on MariaDB and MySQL alike; a server without Galera has
// no wsrep variables at all.
ServerRole readServerRole(TMyConnection& connection) {
    ServerRole role;
    TMyQuery variables(connection, {"SHOW GLOBAL VARIABLES WHERE Variable_name IN "
                                    "('read_only', 'wsrep_on', 'wsrep_node_name')"});
    variables.Open();
    for (; !variables.Eof(); variables.Next()) {
        const std::string name = lowerAscii(variables.FieldByName("Variable_name").AsString());
        const std::string value = variables.FieldByName("Value").AsString();
        if (name == "read_only") role.readOnly = value == "ON";
        if (name == "wsrep_on") role.galera = value == "ON";
        if (name == "wsrep_node_name") role.nodeName = value;
    }
    readReplication(connection, role);
    return role;
}

bool isReplica(const ServerRole& role) { return role.readOnly || role.replicating; }

namespace {

std::string onItsPrimary(const ServerRole& role) {
    return "run the update on its primary" + (role.primary.empty() ? std::string() : ", " + role.primary);
}

}  // namespace

std::string replicaAdvice(const ServerRole& role) { return "this server is a replica: " + onItsPrimary(role); }

std::string replicaMessage(const ServerRole& role) {
    return "this server is a replica (read-only): " + onItsPrimary(role);
}

}  // namespace mysql::cluster
