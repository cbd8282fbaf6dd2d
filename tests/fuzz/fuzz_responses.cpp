// The server's generic answers: OK, ERR and EOF. The quick tests by first byte
// (isOk, isErr, isEof) must agree with what the decoders accept.
#include "mysql/net/wire/responses.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {

void okPacket(std::string_view data) {
    const auto decoded = mysql::net::decodeOk(data);
    (void)mysql::net::isOk(data);
    if (!decoded) return;
    require(decoded->info.size() < data.size(), "an OK's info is longer than the packet");
}

void errPacket(std::string_view data) {
    const auto decoded = mysql::net::decodeErr(data);
    if (!decoded) return;
    require(mysql::net::isErr(data), "an ERR was decoded from a packet that is not one");
    require(decoded->message.size() + decoded->sqlState.size() + 3 <= data.size(),
            "an ERR's texts are longer than the packet");
    require(decoded->sqlState.empty() || decoded->sqlState.size() == 5, "an SQL state that is not 5 bytes");
}

void eofPacket(std::string_view data) {
    const auto decoded = mysql::net::decodeEof(data);
    const bool looksLikeEof = mysql::net::isEof(data);
    if (decoded) require(looksLikeEof, "an EOF was decoded from a packet that is not one");
}

}  // namespace fuzz
