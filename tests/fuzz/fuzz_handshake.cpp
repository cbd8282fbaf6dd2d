// The messages of logging in: the server's greeting, its auth switch request and
// the extra data of an authentication plugin.
#include "mysql/net/wire/handshake.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {

void greeting(std::string_view data) {
    const auto decoded = mysql::net::decodeGreeting(data);
    if (!decoded) return;
    require(decoded->protocolVersion == 10, "a greeting of another protocol version was accepted");
    require(decoded->serverVersion.size() + decoded->scramble.size() + decoded->authPlugin.size() <= data.size(),
            "a greeting's strings are longer than the packet");
}

void authSwitch(std::string_view data) {
    const auto decoded = mysql::net::decodeAuthSwitchRequest(data);
    if (!decoded) return;
    require(!data.empty() && static_cast<unsigned char>(data[0]) == 0xFE, "an auth switch without its 0xFE");
    // A bare 0xFE names no plugin: the decoder may fill in the one it means.
    require(decoded->pluginData.size() < data.size(), "an auth switch's data is longer than the packet");
}

void authMoreData(std::string_view data) {
    const auto decoded = mysql::net::decodeAuthMoreData(data);
    if (!decoded) return;
    require(!data.empty() && data[0] == 0x01, "extra auth data without its 0x01");
    require(decoded->size() + 1 == data.size(), "extra auth data is not the rest of the packet");
}

}  // namespace fuzz
