#include "mysql/net/exchange/login.h"

#include "mysql/net/auth/ed25519.h"
#include "mysql/net/auth/rsa_password.h"
#include "mysql/net/auth/scramble.h"
#include "mysql/net/client_errors.h"
#include "mysql/net/wire/constants.h"
#include "rtl/secret.h"
#include "mysql/net/wire/handshake.h"
#include "mysql/net/wire/mariadb_capabilities.h"
#include "mysql/net/wire/responses.h"

namespace mysql::net {

namespace {

// The largest packet the client takes (what it tells the server it accepts).
constexpr std::uint32_t kClientMaxPacket = 1u << 30;
constexpr char kFastAuthSuccess = 0x03;
constexpr char kPerformFullAuth = 0x04;
constexpr char kRequestPublicKey = 0x02;

// The plugins the client can answer a greeting with; the server switches to others.
bool isGreetingPlugin(std::string_view plugin) {
    return plugin == kNativePasswordPlugin || plugin == kCachingSha2Plugin;
}

bool isSupportedPlugin(std::string_view plugin) { return isGreetingPlugin(plugin) || plugin == kEd25519Plugin; }

// The nonce of an auth switch: native's and caching_sha2's end with a NUL that is
// no part of it; ed25519's is 32 random bytes exactly, any of which may be 0.
std::string nonceOf(std::string_view plugin, std::string data) {
    if (plugin == kEd25519Plugin) {
        if (data.size() != kEd25519NonceSize) throw malformedPacket("ed25519 nonce of " + std::to_string(data.size()) + " bytes");
        return data;
    }
    if (!data.empty() && data.back() == '\0') data.pop_back();
    return data;
}

}  // namespace

std::uint32_t clientCapabilities(std::uint32_t serverCapabilities, bool withDatabase) {
    using namespace capability;
    std::uint32_t wanted = kLongPassword | kFoundRows | kLongFlag | kProtocol41 | kTransactions |
                           kSecureConnection;
    std::uint32_t ifOffered = kPluginAuth | kPluginAuthLenencData;
    if (withDatabase) ifOffered |= kConnectWithDb;
    return wanted | (ifOffered & serverCapabilities);
}

LoginExchange::LoginExchange(LoginSettings settings)
    : settings_(std::move(settings)), private_(settings_.overLocalSocket) {}

LoginExchange::~LoginExchange() { rtl::zeroSecret(settings_.password); }

Next LoginExchange::onPacket(std::string_view payload) {
    switch (state_) {
    case State::Greeting: return onGreeting(payload);
    case State::TlsRequested: throw malformedPacket("data before the TLS handshake");
    case State::AuthResult: return onAuthResult(payload);
    case State::PublicKey: break;
    }
    if (isErr(payload)) return onAuthResult(payload);
    const auto key = decodeAuthMoreData(payload);
    if (!key) throw malformedPacket("expected the server's public key");
    return sendEncryptedPassword(*key);
}

Next LoginExchange::onGreeting(std::string_view payload) {
    // A server that refuses the connection (too many connections, host blocked)
    // sends an ERR in place of the greeting.
    if (isErr(payload)) {
        if (const auto err = decodeErr(payload)) return finishWith(*err);
        throw malformedPacket();
    }
    const auto greeting = decodeGreeting(payload);
    if (!greeting) {
        if (!payload.empty() && payload[0] != kProtocolVersion10)
            throw protocolMismatch("server version = " + std::to_string(static_cast<unsigned char>(payload[0])) +
                                   ", client version = 10");
        throw malformedPacket("greeting");
    }
    const std::uint32_t required = capability::kProtocol41 | capability::kSecureConnection;
    if ((greeting->capabilities & required) != required)
        throw protocolMismatch("the server does not speak protocol 4.1 with secure authentication");
    serverVersion_ = greeting->serverVersion;
    connectionId_ = greeting->connectionId;
    nonce_ = greeting->scramble;
    // An unknown default plugin is answered with native's proof; the server then
    // switches to the plugin the account really uses.
    plugin_ = isGreetingPlugin(greeting->authPlugin) ? greeting->authPlugin : kNativePasswordPlugin;

    response_.capabilities = clientCapabilities(greeting->capabilities, !settings_.database.empty());
    settleMariadbCapabilities(*greeting, response_);
    response_.maxPacketSize = kClientMaxPacket;
    // The greeting's own collation id (or an id the server does not know, such as
    // 0) leaves the connection in the server's default character set.
    response_.collation = settings_.collation.value_or(greeting->collation);
    response_.user = settings_.user;
    response_.database = settings_.database;
    response_.authPlugin = plugin_;

    // TLS is settled before anything that depends on the password leaves: a server
    // that cannot give what the settings ask for gets no proof at all.
    // Over the local socket TLS is taken only when the settings ask for it or for a
    // check of the server (MariaDB offers it there too); else the socket stays plain.
    if (settings_.sslMode == SslMode::Disabled) return sendResponse();
    if (settings_.overLocalSocket && settings_.sslMode == SslMode::Preferred) return sendResponse();
    if (greeting->capabilities & capability::kSsl) {
        response_.capabilities |= capability::kSsl;
        state_ = State::TlsRequested;
        return send(encodeSslRequest(response_));
    }
    if (settings_.sslMode == SslMode::Preferred) return sendResponse();
    return finishWith(sslConnectionError("SSL is required, but the server does not support it"));
}

Next LoginExchange::onWritten() { return state_ == State::TlsRequested ? Next::StartTls : Next::Read; }

Next LoginExchange::onTlsStarted() {
    private_ = true;
    return sendResponse();
}

Next LoginExchange::sendResponse() {
    response_.authResponse = proofFor(plugin_);
    state_ = State::AuthResult;
    return send(encodeHandshakeResponse(response_));
}

Next LoginExchange::onAuthResult(std::string_view payload) {
    if (isOk(payload)) {
        const auto ok = decodeOk(payload);
        if (!ok) throw malformedPacket();
        noteStatus(ok->statusFlags);
        return Next::Done;
    }
    if (isErr(payload)) {
        if (const auto err = decodeErr(payload)) return finishWith(*err);
        throw malformedPacket();
    }
    if (!payload.empty() && static_cast<std::uint8_t>(payload[0]) == header::kEof) return onAuthSwitch(payload);
    if (const auto data = decodeAuthMoreData(payload)) return onMoreData(*data);
    throw malformedPacket("unexpected packet while logging in");
}

Next LoginExchange::onAuthSwitch(std::string_view payload) {
    const auto request = decodeAuthSwitchRequest(payload);
    if (!request) throw malformedPacket("auth switch request");
    if (!isSupportedPlugin(request->plugin)) throw pluginCannotBeLoaded(request->plugin);
    plugin_ = request->plugin;
    nonce_ = nonceOf(plugin_, std::move(request->pluginData));
    return send(proofFor(plugin_));
}

Next LoginExchange::onMoreData(std::string_view data) {
    if (plugin_ != kCachingSha2Plugin || data.size() != 1) throw malformedPacket("unexpected auth data");
    if (data[0] == kFastAuthSuccess) return Next::Read;  // the OK follows
    if (data[0] == kPerformFullAuth) return startFullAuthentication();
    throw malformedPacket("unknown caching_sha2_password status");
}

// Over TLS or the local socket the password goes as it is, NUL-terminated. Without
// them it may only go out encrypted with the server's RSA key, and only a key the
// settings trust: a pinned file, or the server's own on request.
Next LoginExchange::startFullAuthentication() {
    if (private_) return send(settings_.password + std::string(1, '\0'));
    if (!settings_.serverPublicKeyPath.empty())
        return sendEncryptedPassword(readPublicKeyFile(settings_.serverPublicKeyPath));
    if (settings_.getServerPublicKey) {
        state_ = State::PublicKey;
        return send(std::string(1, kRequestPublicKey));
    }
    throw pluginReportedError(kCachingSha2Plugin,
                              "Authentication requires secure connection. Full authentication without TLS "
                              "needs the server's RSA public key: set get-server-public-key=1 or "
                              "server-public-key-path");
}

Next LoginExchange::sendEncryptedPassword(std::string_view publicKeyPem) {
    state_ = State::AuthResult;
    return send(rsaEncryptPassword(publicKeyPem, settings_.password, nonce_));
}

std::string LoginExchange::proofFor(const std::string& plugin) const {
    if (plugin == kCachingSha2Plugin) return cachingSha2Scramble(settings_.password, nonce_);
    if (plugin == kEd25519Plugin) return ed25519Signature(settings_.password, nonce_);
    return nativePasswordScramble(settings_.password, nonce_);
}

}  // namespace mysql::net
