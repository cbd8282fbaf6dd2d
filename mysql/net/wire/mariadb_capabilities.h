#pragma once
// MariaDB's own capabilities, negotiated in 4 bytes its greeting and the handshake
// response otherwise leave reserved. The client asks only for the metadata cache
// of prepared statements (column definitions sent again only when they change).
#include "mysql/net/wire/handshake.h"

namespace mysql::net {

// A MariaDB server (one that leaves CLIENT_MYSQL unset) reads the client's extended
// capabilities only when the client leaves it unset too; CLIENT_MYSQL was
// CLIENT_LONG_PASSWORD, which nothing since 4.1 reads.
void settleMariadbCapabilities(const Greeting& greeting, HandshakeResponse& response);

}  // namespace mysql::net
