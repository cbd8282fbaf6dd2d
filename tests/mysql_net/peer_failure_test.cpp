// A scripted server that closes the connection at every step in turn, or falls
// silent: the session reports a lost connection (never hangs, never crashes),
// and after a lost statement every later call reports the server gone.
#include <gtest/gtest.h>

#include <chrono>

#include "mysql/net/session.h"
#include "packet_builders.h"
#include "rsa_key.h"
#include "scripted_peer.h"

namespace {

using mysql::EMyError;
using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

// The one-second timeout keeps each silence case short. The server's key is asked for because the
// script runs full authentication and sends its key only after the client requests it.
mysql::ConnectParams peerParams(const ScriptedPeer& peer) {
    mysql::ConnectParams params = mysql_net_test::tcpParams(peer, std::chrono::seconds(1));
    params.password = "pw";
    params.getServerPublicKey = true;
    return params;
}

// A whole conversation: full caching_sha2 authentication, then one query.
std::vector<PeerStep> wholeConversation() {
    // The key is built on the first call and reused by every later script, so the parameterized
    // cases do not each generate one.
    static const t::RsaKey key;
    // A one-column, one-row result set in five frames numbered 1 to 5: the column count, the
    // column definition, an EOF, the row holding "1", and a closing EOF.
    const std::string resultSet = t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::eof()) +
                                  t::frame(4, t::row({"1"})) + t::frame(5, t::eof());
    // Ten steps, indexed 0 to 9. The server's frames carry even sequence numbers (0, 2, 4, 6)
    // because each client packet in between takes the odd one. The result set goes out in two
    // writes, so a close after step 8 cuts it in half.
    return {PeerStep::send(t::frame(0, t::greeting({.plugin = "caching_sha2_password"}))),
            PeerStep::receive(),
            PeerStep::send(t::frame(2, t::authMoreData("\x04"))),
            PeerStep::receive(),
            PeerStep::send(t::frame(4, t::authMoreData(key.publicPem()))),
            PeerStep::receive(),
            PeerStep::send(t::frame(6, t::ok())),
            PeerStep::receive(),
            PeerStep::send(resultSet.substr(0, resultSet.size() / 2)),
            PeerStep::send(resultSet.substr(resultSet.size() / 2))};
}

// The error the whole conversation with the peer ends with; a test failure when it
// goes through.
EMyError conversationError(const ScriptedPeer& peer) {
    // Both opening the session and the query are inside the try, so a loss during login or during
    // the query is caught the same way.
    try {
        auto session = mysql::Session::open(peerParams(peer));
        session->query("SELECT 1");
    } catch (const EMyError& error) {
        return error;
    }
    // The code-0 error keeps the return type and makes the caller's checks fail as well.
    ADD_FAILURE() << "the conversation went through";
    return EMyError(0, "");
}

// Where the client is when the server goes away after `played` steps.
std::string expectedLoss(std::size_t played) {
    // Zero steps means the greeting never came. Steps 1 to 6 stop before the OK at step 6 is sent,
    // so the client is still authenticating. From 7 on the login is done. For example, played 7
    // sends the OK, then closes before the query is read.
    if (played == 0) return "Lost connection to MySQL server at 'reading initial communication packet'";
    if (played < 7) return "Lost connection to MySQL server at 'reading authorization packet'";
    return "Lost connection to MySQL server during query";
}

class ServerCloses : public testing::TestWithParam<std::size_t> {};

TEST_P(ServerCloses, AtThisStepTheConnectionIsLost) {
    std::vector<PeerStep> script = wholeConversation();
    const std::size_t played = GetParam();
    // The script is cut to its first `played` steps before the close is appended. With played 0,
    // the peer closes before sending anything.
    script.resize(played);
    script.push_back(PeerStep::close());
    ScriptedPeer peer(std::move(script));
    const EMyError error = conversationError(peer);
    EXPECT_EQ(error.errorCode(), 2013);
    EXPECT_EQ(error.message(), expectedLoss(played));
}

// The range runs from 0 up to but not including 10. This covers every prefix of the ten-step
// script except the whole one.
INSTANTIATE_TEST_SUITE_P(Steps, ServerCloses, testing::Range<std::size_t>(0, 10));

TEST(ServerCloses, TheWholeConversationGoesThroughWhenNothingFails) {
    ScriptedPeer peer(wholeConversation());
    auto session = mysql::Session::open(peerParams(peer));
    EXPECT_EQ(session->query("SELECT 1").rows.at(0).at(0), "1");
}

TEST(ServerCloses, LaterCallsReportTheServerGone) {
    std::vector<PeerStep> script = wholeConversation();
    // Eight steps: the login finishes and the query is read, but no answer is ever sent. The close
    // then turns the query into a lost connection.
    script.resize(8);
    script.push_back(PeerStep::close());
    ScriptedPeer peer(std::move(script));
    auto session = mysql::Session::open(peerParams(peer));
    EXPECT_THROW(session->query("SELECT 1"), EMyError);
    // The second attempt shows the server-gone state lasts; it is not reported only once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            session->selectDatabase("baza");
            FAIL() << "a dead session answered";
        } catch (const EMyError& error) {
            EXPECT_EQ(error.errorCode(), 2006);
            EXPECT_EQ(error.message(), "MySQL server has gone away");
        }
    }
}

struct SilenceCase {
    std::size_t stepsBeforeSilence;
    std::string expected;
};

class ServerFallsSilent : public testing::TestWithParam<SilenceCase> {};

// The timeouts are one second here; the session must give up, not wait forever.
TEST_P(ServerFallsSilent, TheWaitEndsAsALostConnection) {
    std::vector<PeerStep> script = wholeConversation();
    // A silent peer neither answers nor closes, so only the client's own timeout can end the wait.
    script.resize(GetParam().stepsBeforeSilence);
    script.push_back(PeerStep::staySilent());
    ScriptedPeer peer(std::move(script));
    const auto started = std::chrono::steady_clock::now();
    const EMyError error = conversationError(peer);
    EXPECT_EQ(error.errorCode(), 2013);
    EXPECT_EQ(error.message(), GetParam().expected);
    // Ten seconds leaves ample room over the one-second timeout while still catching a client that
    // waits indefinitely.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The cases stop while the client waits for the greeting (0), for the answer to its handshake
// response (2), for the query's answer (8), and in the middle of a half-sent result set (9).
INSTANTIATE_TEST_SUITE_P(
    Steps, ServerFallsSilent,
    testing::Values(SilenceCase{0, expectedLoss(0) + " (no answer within 1 seconds)"},
                    SilenceCase{2, expectedLoss(2) + " (no answer within 1 seconds)"},
                    SilenceCase{8, expectedLoss(8) + " (no answer within 1 seconds)"},
                    SilenceCase{9, expectedLoss(9) + " (no answer within 1 seconds)"}));

}  // namespace
