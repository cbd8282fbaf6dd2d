// The session against a scripted server on loopback: caching_sha2_password's fast
// and full authentication, the auth switch, unknown plugins, and a server that
// closes or falls silent at any step.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "mysql/net/auth/scramble.h"
#include "mysql/net/session.h"
#include "packet_builders.h"
#include "rsa_key.h"
#include "scripted_peer.h"

namespace {

using mysql::EMyError;
using mysql_net_test::loginError;
using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

// A password of this test's own: the scripted peer knows no other account.
const std::string kPassword = "scripted peer login password";
// Twenty characters, differing from the greeting's t::kNonce, so a proof computed over the wrong
// nonce fails the comparison.
const std::string kSecondNonce = "01234567890123456789";

// The server's key is not requested here. Full-authentication tests set a key source themselves.
mysql::ConnectParams peerParams(const ScriptedPeer& peer) {
    mysql::ConnectParams params = t::tcpParams(peer);
    params.password = kPassword;
    return params;
}

std::string sha2Greeting() { return t::frame(0, t::greeting({.plugin = "caching_sha2_password"})); }
// These are unframed auth-more-data payloads, so each script can frame them with the sequence
// number its position needs.
const std::string kFastAuthOk = t::authMoreData("\x03");
const std::string kFullAuth = t::authMoreData("\x04");

// The password proof inside a received handshake response (sequence byte first).
std::string proofIn(const std::string& response) {
    // The search for the zero ending the user name starts past the sequence byte and the 32 bytes
    // ahead of the name. The next byte is read as the proof's length, and that many bytes follow
    // it.
    const std::size_t userEnd = response.find('\0', 1 + 32);
    const auto length = static_cast<unsigned char>(response[userEnd + 1]);
    return response.substr(userEnd + 2, length);
}

// The server writes the fast-auth success and the OK together, so the client reads both from a
// single write.
TEST(PeerLogin, CachingSha2FastPath) {
    ScriptedPeer peer({PeerStep::send(sha2Greeting()), PeerStep::receive(),
                       PeerStep::send(t::frame(2, kFastAuthOk) + t::frame(3, t::ok())), PeerStep::receive()});
    mysql::Session::open(peerParams(peer));  // logs in, then quits on destruction
    const auto packets = peer.received();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0][0], '\x01');
    EXPECT_EQ(proofIn(packets[0]), mysql::net::cachingSha2Scramble(kPassword, t::kNonce));
    // "caching_sha2_password" has 21 characters; the length 22 includes its terminating zero.
    EXPECT_NE(packets[0].find(std::string("caching_sha2_password\0", 22)), std::string::npos);
    EXPECT_EQ(packets[1], std::string("\x00\x01", 2));  // COM_QUIT
}

// The client sends four packets: the handshake response, the key request, the encrypted password
// and the quit.
TEST(PeerLogin, FullAuthWithTheServersKeyOnRequest) {
    const t::RsaKey key;
    ScriptedPeer peer({PeerStep::send(sha2Greeting()), PeerStep::receive(), PeerStep::send(t::frame(2, kFullAuth)),
                       PeerStep::receive(), PeerStep::send(t::frame(4, t::authMoreData(key.publicPem()))),
                       PeerStep::receive(), PeerStep::send(t::frame(6, t::ok())), PeerStep::receive()});
    auto params = peerParams(peer);
    params.getServerPublicKey = true;
    mysql::Session::open(params);
    const auto packets = peer.received();
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[1], std::string("\x03\x02", 2));  // the request for the key
    std::string plain = key.decrypt(packets[2].substr(1));
    // The decrypted text is XORed with the nonce, repeating every 20 bytes; byte 20, for example,
    // uses nonce byte 0. The result must be the password followed by a zero.
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(plain[i] ^ t::kNonce[i % 20]);
    EXPECT_EQ(plain, kPassword + std::string(1, '\0'));
}

TEST(PeerLogin, FullAuthWithAPinnedKeyFile) {
    const t::RsaKey key;
    const std::string path = testing::TempDir() + "mysql_net_pinned_key.pem";
    // The temporary stream is flushed and closed at the end of this statement, before the session
    // reads the file.
    std::ofstream(path) << key.publicPem();
    // With a pinned key, the client asks for nothing. The encrypted password follows the full-auth
    // request directly, and the OK arrives as sequence 4.
    ScriptedPeer peer({PeerStep::send(sha2Greeting()), PeerStep::receive(), PeerStep::send(t::frame(2, kFullAuth)),
                       PeerStep::receive(), PeerStep::send(t::frame(4, t::ok())), PeerStep::receive()});
    auto params = peerParams(peer);
    params.serverPublicKeyPath = path;
    mysql::Session::open(params);
    const auto packets = peer.received();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1][0], '\x03');
    std::string plain = key.decrypt(packets[1].substr(1));
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(plain[i] ^ t::kNonce[i % 20]);
    EXPECT_EQ(plain, kPassword + std::string(1, '\0'));
    std::remove(path.c_str());
}

// Neither a key request nor a key path is set. The peer then stays silent, so the refusal must
// come from the client itself.
TEST(PeerLogin, FullAuthWithoutAnyKeyIsRefusedClearly) {
    ScriptedPeer peer({PeerStep::send(sha2Greeting()), PeerStep::receive(), PeerStep::send(t::frame(2, kFullAuth)),
                       PeerStep::staySilent()});
    const EMyError error = loginError(peerParams(peer));
    EXPECT_EQ(error.errorCode(), 2061);
    EXPECT_NE(error.message().find("get-server-public-key=1"), std::string::npos) << error.message();
    EXPECT_NE(error.message().find("server-public-key-path"), std::string::npos) << error.message();
    EXPECT_EQ(peer.received().size(), 1u);  // the password never went out in any form
}

struct SwitchCase {
    std::string greetingPlugin;
    std::string switchTo;
    std::string afterProof;  // what the server sends once the proof is in
};

class PeerAuthSwitch : public testing::TestWithParam<SwitchCase> {};

// The switch arrives as sequence 2, so the client's answer is packet 3: the sequence byte followed
// by the raw proof over the second nonce.
TEST_P(PeerAuthSwitch, AnswersWithTheNewPluginsProofForTheNewNonce) {
    ScriptedPeer peer({PeerStep::send(t::frame(0, t::greeting({.plugin = GetParam().greetingPlugin}))),
                       PeerStep::receive(), PeerStep::send(t::frame(2, t::authSwitch(GetParam().switchTo, kSecondNonce))),
                       PeerStep::receive(), PeerStep::send(GetParam().afterProof), PeerStep::receive()});
    mysql::Session::open(peerParams(peer));
    const auto packets = peer.received();
    ASSERT_EQ(packets.size(), 3u);
    const std::string expected = GetParam().switchTo == "caching_sha2_password"
                                     ? mysql::net::cachingSha2Scramble(kPassword, kSecondNonce)
                                     : mysql::net::nativePasswordScramble(kPassword, kSecondNonce);
    EXPECT_EQ(packets[1], "\x03" + expected);
}

// Switching to caching_sha2_password needs the fast-auth success before the OK (frames 4 and 5).
// Switching to native password ends with a single OK at 4. The third case starts from a greeting
// naming client_ed25519.
INSTANTIATE_TEST_SUITE_P(
    Plugins, PeerAuthSwitch,
    testing::Values(SwitchCase{"mysql_native_password", "caching_sha2_password",
                               t::frame(4, kFastAuthOk) + t::frame(5, t::ok())},
                    SwitchCase{"caching_sha2_password", "mysql_native_password", t::frame(4, t::ok())},
                    SwitchCase{"client_ed25519", "mysql_native_password", t::frame(4, t::ok())}));

// The silence afterwards ensures the error comes from the client rejecting the plugin, not from a
// closed connection.
TEST(PeerLogin, UnknownPluginIsNamed) {
    ScriptedPeer peer({PeerStep::send(t::frame(0, t::greeting())), PeerStep::receive(),
                       PeerStep::send(t::frame(2, t::authSwitch("auth_gssapi_client"))), PeerStep::staySilent()});
    const EMyError error = loginError(peerParams(peer));
    EXPECT_EQ(error.errorCode(), 2059);
    EXPECT_EQ(error.message(), "Authentication plugin 'auth_gssapi_client' cannot be loaded");
}

}  // namespace
