// TLS against a scripted server on loopback: the client's SSL request as exact
// bytes, and a server that cannot give the TLS the settings ask for, which must
// never see the password's proof or even the user name.
#include <gtest/gtest.h>

#include "mysql/net/session.h"
#include "packet_builders.h"
#include "scripted_peer.h"

namespace {

using mysql::EMyError;
using mysql::SslMode;
using mysql_net_test::loginError;
using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

constexpr std::uint32_t kSslFlag = 0x0800;

mysql::ConnectParams peerParams(const ScriptedPeer& peer, SslMode mode) {
    mysql::ConnectParams params = t::tcpParams(peer);
    params.password = "a password";
    params.tls.mode = mode;
    return params;
}

class WithoutTlsOffer : public testing::TestWithParam<SslMode> {};

TEST_P(WithoutTlsOffer, LoginEndsBeforeAnythingIsSent) {
    ScriptedPeer peer({PeerStep::send(t::frame(0, t::greeting({.capabilities = t::GreetingFields{}.capabilities &
                                                                               ~kSslFlag}))),
                       PeerStep::receive()});
    const EMyError error = loginError(peerParams(peer, GetParam()));
    EXPECT_EQ(error.errorCode(), 2026);
    EXPECT_EQ(error.message(), "SSL connection error: SSL is required, but the server does not support it");
    EXPECT_TRUE(peer.received().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, WithoutTlsOffer,
                         testing::Values(SslMode::Required, SslMode::VerifyCa, SslMode::VerifyIdentity));

// The server offers TLS but answers the SSL request with plain text: the TLS
// handshake fails and the response with the user and proof is never sent.
TEST(PeerTls, SslRequestIsTheOnlyPacketBeforeTheHandshake) {
    ScriptedPeer peer({PeerStep::send(t::frame(0, t::greeting({.collation = 51,
                                                               .capabilities = t::GreetingFields{}.capabilities |
                                                                               kSslFlag}))),
                       PeerStep::receive(), PeerStep::send(t::frame(2, t::ok())), PeerStep::receive()});
    const EMyError error = loginError(peerParams(peer, SslMode::Preferred));
    EXPECT_EQ(error.errorCode(), 2026) << error.message();
    const auto packets = peer.received();
    ASSERT_GE(packets.size(), 1u);
    // Sequence 1; LONG_PASSWORD FOUND_ROWS LONG_FLAG PROTOCOL_41 SSL TRANSACTIONS
    // SECURE_CONNECTION PLUGIN_AUTH PLUGIN_AUTH_LENENC_DATA; 1 GB; cp1251; 23 zeros.
    EXPECT_EQ(t::hex(packets[0]), "01" "07AA2800" "00000040" "33" + std::string(46, '0'));
    for (std::size_t i = 1; i < packets.size(); ++i)
        EXPECT_EQ(packets[i].find("root"), std::string::npos) << "the user name went out in the clear";
}

}  // namespace
