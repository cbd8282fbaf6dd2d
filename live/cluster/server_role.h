#pragma once
// What the server is in a replicated setup, read right after login and before any
// change: a replica (read_only, or replicating from a primary) must not be updated
// by itself, since the primary's own update would then stop its replication; a
// Galera node needs InnoDB tables and a lock that every node sees.
#include <string>

#include "mysql/connection.h"

namespace live::cluster {

enum class Replication {
    None,      // the server lists no source, or has never applied a replicated change
    Replicas,  // it replicates from a primary (also with replication stopped)
    Unknown,   // the account may not read the status, and the server has replicated before
};

struct ServerRole {
    bool readOnly = false;  // @@read_only: an account with SUPER writes all the same
    Replication replication = Replication::None;
    std::string primary;    // "host:port" of that primary, empty when the server does not say
    bool galera = false;    // @@wsrep_on
    std::string nodeName;   // @@wsrep_node_name, on Galera
    // When the replication status could not be read: the privilege that reads it and
    // the GRANT that gives it to the account.
    std::string monitorPrivilege;
    std::string monitorGrant;
};

// Reads only. The replication status needs a monitoring privilege; an account
// without it still sees whether replication threads run, and whether the server
// has ever applied a replicated change (@@gtid_slave_pos) or been given a source
// (its heartbeat period), without the address.
ServerRole readServerRole(mysql::TMyConnection& connection);

// Read-only, replicating, or not known not to replicate: no run changes such a server.
bool refusesChanges(const ServerRole& role);

// Why the server is refused, e.g. "this server is a replica (read-only): run the
// update on its primary, 10.0.0.5:3306"; what to fix after that refusal.
std::string refusalMessage(const ServerRole& role);
std::string refusalAdvice(const ServerRole& role);

}  // namespace live::cluster
