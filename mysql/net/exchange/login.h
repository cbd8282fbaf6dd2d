#pragma once
// Logging in: the server's greeting, the handshake response, and whatever the
// authentication plugins then say to each other (an auth switch, caching_sha2's
// fast or full authentication), up to the server's OK or ERR.
#include <cstdint>
#include <optional>
#include <string>

#include "mysql/net/exchange/exchange.h"

namespace mysql::net {

struct Greeting;

struct LoginSettings {
    std::string user;
    std::string password;
    std::string database;                // empty: none
    std::optional<std::uint8_t> collation;  // unset: echo the greeting's collation id
    bool getServerPublicKey = false;
    std::string serverPublicKeyPath;
};

// What the client asks for; PLUGIN_AUTH, its length-encoded data and CONNECT_WITH_DB
// are added when the server offers them. No multi-statements, TLS, compression or
// local infile; EOF packets are kept (no DEPRECATE_EOF).
std::uint32_t clientCapabilities(std::uint32_t serverCapabilities, bool withDatabase);

class LoginExchange : public Exchange {
public:
    explicit LoginExchange(LoginSettings settings);

    Next start() override { return Next::Read; }
    Next onPacket(std::string_view payload) override;

    const std::string& serverVersion() const noexcept { return serverVersion_; }

private:
    enum class State { Greeting, AuthResult, PublicKey };

    Next onGreeting(std::string_view payload);
    Next onAuthResult(std::string_view payload);
    Next onAuthSwitch(std::string_view payload);
    Next onMoreData(std::string_view data);
    Next startFullAuthentication();
    Next sendEncryptedPassword(std::string_view publicKeyPem);
    std::string proofFor(const std::string& plugin) const;

    LoginSettings settings_;
    State state_ = State::Greeting;
    std::string plugin_;
    std::string nonce_;
    std::string serverVersion_;
};

}  // namespace mysql::net
