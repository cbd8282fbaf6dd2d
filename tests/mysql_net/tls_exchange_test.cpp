// Logging in with TLS, driven by exact server bytes: when the client asks for TLS
// (the SSL request), what it sends once TLS runs, and that a server which cannot
// give the TLS the settings ask for gets nothing that depends on the password.
#include <gtest/gtest.h>

#include "mysql/net/auth/scramble.h"
#include "mysql/net/errors.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/exchange/replay.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
using mysql::EMyError;
using mysql::SslMode;
namespace t = mysql_net_test;

constexpr std::uint32_t kSslFlag = 0x0800;
// The builder's default capabilities, with and without the server's TLS offer.
const std::uint32_t kWithoutTls = t::GreetingFields{}.capabilities & ~kSslFlag;
const std::uint32_t kWithTls = t::GreetingFields{}.capabilities | kSslFlag;
// What the client asks for from such a greeting (without CONNECT_WITH_DB: no database).
constexpr std::uint32_t kClientCaps = 0x00200000 | 0x00080000 | 0x8000 | 0x2000 | 0x0200 | 0x4 | 0x2 | 0x1;

LoginSettings login(SslMode mode, bool overLocalSocket = false) {
    LoginSettings settings;
    settings.user = "root";
    settings.password = "secret";
    settings.sslMode = mode;
    settings.overLocalSocket = overLocalSocket;
    return settings;
}

std::string sslRequest(std::uint8_t collation = 8) {
    return t::le(kClientCaps | kSslFlag, 4) + t::le(1u << 30, 4) + static_cast<char>(collation) +
           std::string(23, '\0');
}

std::string response(std::uint32_t caps, const std::string& proof) {
    return t::le(caps, 4) + t::le(1u << 30, 4) + static_cast<char>(8) + std::string(23, '\0') +
           std::string("root\0", 5) + t::lenencText(proof) + std::string("mysql_native_password\0", 22);
}

struct LoginRun {
    std::string written;
    std::optional<std::size_t> tlsStartedAfter;
    int errorCode = 0;
    std::string message;
};

// Small slices by default, so that packets arrive split at every point.
LoginRun replay(const LoginSettings& settings, const std::string& serverBytes, std::size_t sliceSize = 3) {
    LoginExchange exchange(settings);
    ReplayTransport transport(serverBytes, sliceSize);
    PacketChannel channel;
    LoginRun run;
    try {
        runExchange(exchange, channel, transport);
        if (exchange.error()) throw *exchange.error();
    } catch (const EMyError& error) {
        run.errorCode = error.errorCode();
        run.message = error.message();
    }
    run.written = transport.written();
    run.tlsStartedAfter = transport.tlsStartedAfter();
    return run;
}

const std::string kProof = nativePasswordScramble("secret", t::kNonce);

TEST(TlsLogin, SslRequestComesFirstThenTheResponseOverTls) {
    const LoginRun run = replay(login(SslMode::Preferred),
                           t::frame(0, t::greeting({.capabilities = kWithTls})) + t::frame(3, t::ok()));
    ASSERT_EQ(run.errorCode, 0) << run.message;
    const std::string request = t::frame(1, sslRequest());
    EXPECT_EQ(t::hex(run.written), t::hex(request + t::frame(2, response(kClientCaps | kSslFlag, kProof))));
    EXPECT_EQ(run.tlsStartedAfter, request.size());
}

struct ModeCase {
    const char* name;
    SslMode mode;
    bool serverOffersTls;
    bool overLocalSocket;
    enum { Tls, Clear, Refused } outcome;
};

class TlsChoice : public testing::TestWithParam<ModeCase> {};

TEST_P(TlsChoice, FollowsTheModeAndTheServersOffer) {
    const ModeCase& c = GetParam();
    const std::uint32_t offered = c.serverOffersTls ? kWithTls : kWithoutTls;
    const std::uint8_t nextSequence = c.outcome == ModeCase::Tls ? 3 : 2;
    const LoginRun run = replay(login(c.mode, c.overLocalSocket),
                           t::frame(0, t::greeting({.capabilities = offered})) + t::frame(nextSequence, t::ok()));
    switch (c.outcome) {
    case ModeCase::Tls:
        EXPECT_EQ(run.errorCode, 0) << run.message;
        EXPECT_TRUE(run.tlsStartedAfter.has_value());
        break;
    case ModeCase::Clear:
        EXPECT_EQ(run.errorCode, 0) << run.message;
        EXPECT_FALSE(run.tlsStartedAfter.has_value());
        EXPECT_EQ(t::hex(run.written), t::hex(t::frame(1, response(kClientCaps, kProof))));
        break;
    case ModeCase::Refused:
        EXPECT_EQ(run.errorCode, 2026);
        EXPECT_EQ(run.message, "SSL connection error: SSL is required, but the server does not support it");
        EXPECT_EQ(run.written, "");  // not even the user name
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TlsChoice,
    testing::Values(ModeCase{"PreferredTakesTheOffer", SslMode::Preferred, true, false, ModeCase::Tls},
                    ModeCase{"PreferredGoesOnInClearWithoutOffer", SslMode::Preferred, false, false, ModeCase::Clear},
                    ModeCase{"DisabledIgnoresTheOffer", SslMode::Disabled, true, false, ModeCase::Clear},
                    ModeCase{"RequiredTakesTheOffer", SslMode::Required, true, false, ModeCase::Tls},
                    ModeCase{"RequiredWithoutOfferIsRefused", SslMode::Required, false, false, ModeCase::Refused},
                    ModeCase{"VerifyCaWithoutOfferIsRefused", SslMode::VerifyCa, false, false, ModeCase::Refused},
                    ModeCase{"VerifyIdentityWithoutOfferIsRefused", SslMode::VerifyIdentity, false, false,
                             ModeCase::Refused},
                    // Over the socket TLS only when asked for, then as over TCP.
                    ModeCase{"SocketPreferredStaysClear", SslMode::Preferred, true, true, ModeCase::Clear},
                    ModeCase{"SocketVerifiedTakesTheOffer", SslMode::VerifyIdentity, true, true, ModeCase::Tls},
                    ModeCase{"SocketRequiredTakesTheOffer", SslMode::Required, true, true, ModeCase::Tls},
                    ModeCase{"SocketRequiredWithoutOfferIsRefused", SslMode::Required, false, true,
                             ModeCase::Refused},
                    ModeCase{"SocketVerifyCaWithoutOfferIsRefused", SslMode::VerifyCa, false, true,
                             ModeCase::Refused}),
    [](const testing::TestParamInfo<ModeCase>& each) { return each.param.name; });

// Bytes that came with the greeting, before the TLS handshake, would be read as if
// they had come over TLS (an answer slipped in by someone on the way): the stream
// is taken as lost instead. Bytes arriving later go to the TLS handshake and fail it.
TEST(TlsLogin, BytesBeforeTheHandshakeAreRefused) {
    const LoginRun run = replay(login(SslMode::Required),
                                t::frame(0, t::greeting({.capabilities = kWithTls})) + t::frame(2, t::ok()), 4096);
    EXPECT_EQ(run.errorCode, 2027) << run.message;
    EXPECT_FALSE(run.tlsStartedAfter.has_value());
    EXPECT_EQ(t::hex(run.written), t::hex(t::frame(1, sslRequest())));
}

// caching_sha2_password's full authentication sends the password itself, NUL-
// terminated, where nobody can read it on the way: over TLS and over the socket.
struct PrivateCase {
    const char* name;
    bool overLocalSocket;
};

class FullAuthInPrivate : public testing::TestWithParam<PrivateCase> {};

TEST_P(FullAuthInPrivate, SendsThePasswordWithoutTheRsaKey) {
    const bool socket = GetParam().overLocalSocket;
    const std::uint8_t first = socket ? 1 : 2;  // the response's sequence id
    const std::string serverBytes =
        t::frame(0, t::greeting({.plugin = "caching_sha2_password", .capabilities = kWithTls})) +
        t::frame(static_cast<std::uint8_t>(first + 1), t::authMoreData("\x04")) +
        t::frame(static_cast<std::uint8_t>(first + 3), t::ok());
    // The plain socket: TLS there only when the settings ask for it.
    const LoginRun run = replay(login(socket ? SslMode::Preferred : SslMode::Required, socket), serverBytes);
    ASSERT_EQ(run.errorCode, 0) << run.message;
    const std::string clear = t::frame(static_cast<std::uint8_t>(first + 2), std::string("secret\0", 7));
    ASSERT_GE(run.written.size(), clear.size());
    EXPECT_EQ(t::hex(run.written.substr(run.written.size() - clear.size())), t::hex(clear));
}

INSTANTIATE_TEST_SUITE_P(Transports, FullAuthInPrivate,
                         testing::Values(PrivateCase{"OverTls", false}, PrivateCase{"OverTheSocket", true}),
                         [](const testing::TestParamInfo<PrivateCase>& each) { return each.param.name; });

}  // namespace
