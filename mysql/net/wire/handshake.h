#pragma once
// The messages of logging in: the server's greeting (handshake v10), the client's
// handshake response, the auth switch request and the plugin's extra data.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mysql::net {

struct Greeting {
    std::uint8_t protocolVersion = 0;
    std::string serverVersion;
    std::uint32_t connectionId = 0;
    std::string scramble;  // the nonce the password is scrambled with (usually 20 bytes)
    std::uint32_t capabilities = 0;
    std::uint8_t collation = 0;  // the server's default collation id
    std::uint16_t statusFlags = 0;
    std::string authPlugin;  // empty when the server names none
    // MariaDB's capabilities beyond the first 32 bits; 0 from servers that set
    // CLIENT_MYSQL (kLongPassword), which leave those bytes reserved.
    std::uint32_t mariadbCapabilities = 0;
};

// Decodes a v10 greeting; nothing when it is malformed or of another version.
std::optional<Greeting> decodeGreeting(std::string_view payload);

struct HandshakeResponse {
    std::uint32_t capabilities = 0;
    std::uint32_t maxPacketSize = 0;
    std::uint8_t collation = 0;
    std::string user;
    std::string authResponse;
    std::string database;  // sent only with CONNECT_WITH_DB
    std::string authPlugin;
    // Sent in the last 4 of the 23 reserved bytes; a MariaDB server reads them only
    // when the client does not set CLIENT_MYSQL (kLongPassword).
    std::uint32_t mariadbCapabilities = 0;
};

std::string encodeHandshakeResponse(const HandshakeResponse& response);

// The SSL request: the response's first 32 bytes (capabilities with SSL, maximum
// packet size, collation, reserved zeros), after which the client starts TLS.
std::string encodeSslRequest(const HandshakeResponse& response);

// 0xFE, the plugin to continue with and its nonce.
struct AuthSwitchRequest {
    std::string plugin;
    std::string pluginData;
};

std::optional<AuthSwitchRequest> decodeAuthSwitchRequest(std::string_view payload);

// 0x01 followed by whatever the plugin sends (caching_sha2: a status byte or a PEM key).
std::optional<std::string_view> decodeAuthMoreData(std::string_view payload);

// The default collation id of a character set, by name (case-insensitive):
// cp1251 -> 51, latin1 -> 8, utf8 -> 33, utf8mb4 -> 45, binary -> 63.
std::optional<std::uint8_t> defaultCollationOf(std::string_view characterSet);

}  // namespace mysql::net
