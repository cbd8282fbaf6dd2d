/*
 * Sets the response's MariaDB extended capabilities, asking only for the metadata cache and only
 * when a MariaDB server offers it.
 */
#include "mysql/net/wire/mariadb_capabilities.h"

#include "mysql/net/wire/constants.h"
#include "mysql/net/wire/prepared.h"

namespace mysql::net {

void settleMariadbCapabilities(const Greeting& greeting, HandshakeResponse& response) {
    response.mariadbCapabilities = 0;
    if (greeting.capabilities & capability::kLongPassword) return;  // not MariaDB
    const std::uint32_t wanted = greeting.mariadbCapabilities & mariadb_capability::kCacheMetadata;
    if (wanted == 0) return;
    // Clearing CLIENT_MYSQL is what makes the server read the extended word.
    response.capabilities &= ~capability::kLongPassword;
    response.mariadbCapabilities = wanted;
}

}  // namespace mysql::net
