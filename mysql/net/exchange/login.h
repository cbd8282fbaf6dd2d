#pragma once
// Logging in: the server's greeting, the switch to TLS (an SSL request, then the
// transport's handshake), the handshake response, and whatever the authentication
// plugins then say to each other (an auth switch, caching_sha2's fast or full
// authentication), up to the server's OK or ERR.
#include <cstdint>
#include <optional>
#include <string>

#include "mysql/net/exchange/exchange.h"
#include "mysql/net/session.h"
#include "mysql/net/wire/handshake.h"

namespace mysql::net {

struct LoginSettings {
    std::string user;
    std::string password;
    std::string database;                // empty: none
    std::optional<std::uint8_t> collation;  // unset: echo the greeting's collation id
    bool getServerPublicKey = false;
    std::string serverPublicKeyPath;
    // Over TCP: Disabled never asks for TLS, Preferred asks when the server offers
    // it, Required and the Verify modes refuse to log in without it.
    SslMode sslMode = SslMode::Disabled;
    // The local socket: never TLS, and as private as TLS for the password.
    bool overLocalSocket = false;
};

// What the client asks for; PLUGIN_AUTH, its length-encoded data and CONNECT_WITH_DB
// are added when the server offers them (SSL by the exchange when it starts TLS).
// No multi-statements, compression or local infile; EOF packets are kept (no
// DEPRECATE_EOF).
std::uint32_t clientCapabilities(std::uint32_t serverCapabilities, bool withDatabase);

class LoginExchange : public Exchange {
public:
    explicit LoginExchange(LoginSettings settings);
    ~LoginExchange() override;  // zeroes its copy of the password
    LoginExchange(const LoginExchange&) = delete;
    LoginExchange& operator=(const LoginExchange&) = delete;

    Next start() override { return Next::Read; }
    Next onPacket(std::string_view payload) override;
    Next onWritten() override;
    Next onTlsStarted() override;

    const std::string& serverVersion() const noexcept { return serverVersion_; }
    // The id the server gave the connection in its greeting (CONNECTION_ID()).
    std::uint32_t connectionId() const noexcept { return connectionId_; }
    // The MariaDB capabilities both sides agreed on.
    std::uint32_t mariadbCapabilities() const noexcept { return response_.mariadbCapabilities; }

private:
    enum class State { Greeting, TlsRequested, AuthResult, PublicKey };

    Next onGreeting(std::string_view payload);
    Next sendResponse();
    Next onAuthResult(std::string_view payload);
    Next onAuthSwitch(std::string_view payload);
    Next onMoreData(std::string_view data);
    Next startFullAuthentication();
    Next sendEncryptedPassword(std::string_view publicKeyPem);
    std::string proofFor(const std::string& plugin) const;

    LoginSettings settings_;
    State state_ = State::Greeting;
    HandshakeResponse response_;
    // TLS or the local socket: the password itself may go to the server.
    bool private_ = false;
    std::string plugin_;
    std::string nonce_;
    std::string serverVersion_;
    std::uint32_t connectionId_ = 0;
};

}  // namespace mysql::net
