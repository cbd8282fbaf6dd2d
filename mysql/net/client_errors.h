#pragma once
// The errors the client itself raises, with the numbers and wording of the MySQL
// C API so that an administrator reads them the same as from any other client.
#include <cstdint>
#include <string>
#include <string_view>

#include "mysql/net/errors.h"

namespace mysql::net {

// systemError: the errno the last address's connect ended with.
EUnreachable connectFailed(std::string_view host, std::uint16_t port, int systemError);
EMyError unknownHost(std::string_view host, int code);
EUnreachable socketUnreachable(std::string_view path, int systemError);
// A packet from the server over the client's max_allowed_packet.
EMyError packetTooLarge();
EMyError sslConnectionError(std::string_view reason);
EMyError serverLost(std::string_view during = "during query");
EMyError serverGone();
EMyError malformedPacket(std::string_view detail = {});
EMyError outOfOrder(std::uint8_t got, std::uint8_t expected);
EMyError pluginCannotBeLoaded(std::string_view plugin);
EMyError pluginReportedError(std::string_view plugin, std::string_view text);
EMyError unknownCharacterSet(std::string_view name);
EMyError localInfileRefused();
// A prepared statement's result with a column whose text form the client cannot rebuild.
EMyError unsupportedColumnType();
EMyError protocolMismatch(std::string_view detail);

}  // namespace mysql::net
