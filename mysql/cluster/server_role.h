#pragma once
// What the server is in a replicated setup, read right after login and before any
// change: a replica (read_only, or replicating from a primary) must not be updated
// by itself, since the primary's own update would then stop its replication; a
// Galera node needs InnoDB tables and a lock that every node sees.
#include <string>

#include "mysql/connection.h"

namespace mysql::cluster {

struct ServerRole {
    bool readOnly = false;     // @@read_only: an account with SUPER writes all the same
    bool replicating = false;  // it replicates from a primary
    std::string primary;       // "host:port" of that primary, empty when the server does not say
    bool galera = false;       // @@wsrep_on
    std::string nodeName;      // @@wsrep_node_name, on Galera
};

// Reads only. The replication status needs a monitoring privilege; an account
// without it still sees whether replication threads run, without the address.
ServerRole readServerRole(TMyConnection& connection);

bool isReplica(const ServerRole& role);

// "this server is a replica (read-only): run the update on its primary, 10.0.0.5:3306"
std::string replicaMessage(const ServerRole& role);
// What to fix after that refusal: "this server is a replica: run the update on its primary, ..."
std::string replicaAdvice(const ServerRole& role);

}  // namespace mysql::cluster
