/*
 * Decodes the server's v10 greeting, auth switch request and auth-more-data packets, and encodes
 * the client's handshake response and the SSL request sent before TLS starts. decodeGreeting reads
 * the fixed head and hands the rest to decodeGreetingTail, which adds the upper capability bits,
 * the rest of the scramble and the plugin name. encodeHandshakeResponse writes its optional fields
 * according to the response's own capabilities, not the greeting's. encodeSslRequest repeats the
 * response's first 32 bytes exactly. defaultCollationOf turns a character set name into the
 * collation id the response carries.
 */
#include "mysql/net/wire/handshake.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "mysql/net/wire/bytes.h"
#include "mysql/net/wire/constants.h"

namespace mysql::net {

namespace {

// Servers end the plugin name with a NUL, though some old ones leave it out.
std::string_view withoutTrailingNul(std::string_view text) {
    // Cuts at the first NUL anywhere in the text; a name without any NUL comes back whole.
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// The part after the capability flags; absent in greetings of very old servers.
void decodeGreetingTail(ByteReader& in, Greeting& greeting) {
    greeting.collation = in.u8();
    greeting.statusFlags = in.u16();
    // These are bits 16 to 31, so kPluginAuth (0x00080000) can only be tested after this line.
    greeting.capabilities |= static_cast<std::uint32_t>(in.u16()) << 16;
    const std::uint8_t scrambleLength = in.u8();
    in.skip(6);  // reserved
    const std::uint32_t extended = in.u32();
    // With CLIENT_MYSQL set those 4 bytes are reserved, so mariadbCapabilities keeps its 0.
    if (!(greeting.capabilities & capability::kLongPassword)) greeting.mariadbCapabilities = extended;
    if (greeting.capabilities & capability::kSecureConnection) {
        // The second part is at least 13 bytes and ends with a NUL that is no part of the nonce.
        const std::size_t partTwo = std::max<std::size_t>(13, scrambleLength > 8 ? scrambleLength - 8u : 0u);
        // Asking for at most what is left lets a greeting that ends early still decode.
        greeting.scramble += withoutTrailingNul(in.fixedString(std::min(partTwo, in.remaining())));
    }
    if (greeting.capabilities & capability::kPluginAuth) greeting.authPlugin = withoutTrailingNul(in.restString());
}

}  // namespace

std::optional<Greeting> decodeGreeting(std::string_view payload) {
    ByteReader in(payload);
    Greeting greeting;
    greeting.protocolVersion = in.u8();
    // Other versions are refused before any field that might be laid out differently is read.
    if (greeting.protocolVersion != kProtocolVersion10) return std::nullopt;
    greeting.serverVersion = in.nulString();
    greeting.connectionId = in.u32();
    greeting.scramble = in.fixedString(8);
    // The filler byte after the first 8 scramble bytes.
    in.skip(1);
    greeting.capabilities = in.u16();
    // A greeting that stops after the lower 16 capability bits is complete; the tail fields keep
    // their defaults.
    if (!in.atEnd()) decodeGreetingTail(in, greeting);
    if (!in.ok()) return std::nullopt;
    return greeting;
}

std::string encodeHandshakeResponse(const HandshakeResponse& response) {
    ByteWriter out;
    // 4 + 4 + 1 + 19 zeros is 28 bytes; the MariaDB word fills the last 4 of the 23 reserved
    // bytes.
    out.u32(response.capabilities).u32(response.maxPacketSize).u8(response.collation).zeros(19);
    out.u32(response.mariadbCapabilities);
    out.nulString(response.user);
    if (response.capabilities & capability::kPluginAuthLenencData) {
        out.lenencString(response.authResponse);
    } else {
        // Without length-encoded data the length fits one byte, so a longer response is cut; a
        // 300-byte response sends only its first 255 bytes.
        const auto length = static_cast<std::uint8_t>(std::min<std::size_t>(response.authResponse.size(), 255));
        out.u8(length).raw(std::string_view(response.authResponse).substr(0, length));
    }
    if (response.capabilities & capability::kConnectWithDb) out.nulString(response.database);
    if (response.capabilities & capability::kPluginAuth) out.nulString(response.authPlugin);
    return out.take();
}

std::string encodeSslRequest(const HandshakeResponse& response) {
    ByteWriter out;
    // kSsl is set here whatever the response's capabilities say.
    out.u32(response.capabilities | capability::kSsl).u32(response.maxPacketSize).u8(response.collation).zeros(19);
    out.u32(response.mariadbCapabilities);
    return out.take();
}

std::optional<AuthSwitchRequest> decodeAuthSwitchRequest(std::string_view payload) {
    ByteReader in(payload);
    if (in.u8() != header::kEof) return std::nullopt;
    AuthSwitchRequest request;
    // A lone 0xFE is the old request to fall back to the pre-4.1 password scramble.
    if (in.atEnd()) {
        request.plugin = "mysql_old_password";
        return request;
    }
    request.plugin = in.nulString();
    request.pluginData = in.restString();
    if (!in.ok()) return std::nullopt;
    return request;
}

std::optional<std::string_view> decodeAuthMoreData(std::string_view payload) {
    // An empty payload gives nothing rather than reading a first byte that is not there.
    if (payload.empty() || static_cast<std::uint8_t>(payload[0]) != header::kAuthMoreData) return std::nullopt;
    return payload.substr(1);
}

std::optional<std::uint8_t> defaultCollationOf(std::string_view characterSet) {
    struct Entry {
        std::string_view name;
        std::uint8_t collation;
    };
    // utf8 and utf8mb3 share 33; the names are stored in lower case to match the lowered input.
    static constexpr std::array<Entry, 6> kDefaults{{
        {"cp1251", 51}, {"latin1", 8}, {"utf8", 33}, {"utf8mb3", 33}, {"utf8mb4", 45}, {"binary", 63},
    }};
    std::string lower(characterSet);
    // The cast to unsigned char keeps std::tolower from getting a negative value, which is
    // undefined for it.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Entry& entry : kDefaults)
        if (entry.name == lower) return entry.collation;
    // Example: "UTF8MB4" becomes "utf8mb4" and gives 45; "ascii" gives nothing.
    return std::nullopt;
}

}  // namespace mysql::net
