// The client's max_allowed_packet after the login: a row (one value) from the peer
// up to the limit is taken, one byte more ends the connection with the clients'
// error 2020, for a query and for a pipelined one alike; a 600 MiB value under the
// default limit (16 MiB) is refused once its frames pass the limit, before the
// client waits for the rest.
#include <gtest/gtest.h>

#include <optional>

#include "mysql/net/session.h"
#include "packet_builders.h"
#include "scripted_peer.h"

namespace {

using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

constexpr std::size_t kLimit = 4096;

// A one-column result whose row's payload is `rowPayload` bytes (one value after
// its 3-byte length), answering the query after the login.
std::vector<PeerStep> answerWithRow(std::size_t rowPayload) {
    std::vector<PeerStep> script = t::acceptedLogin();
    script.push_back(PeerStep::receive());
    const std::string value(rowPayload - 3, 'x');
    script.push_back(PeerStep::send(t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) +
                                    t::frame(3, t::eof()) + t::frame(4, t::row({value})) + t::frame(5, t::eof())));
    return script;
}

struct LimitCase {
    const char* name;
    std::size_t rowPayload;
    bool pipelined;
    bool taken;
};

void PrintTo(const LimitCase& each, std::ostream* out) { *out << each.name; }

class PacketLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(PacketLimit, TakesUpToTheLimitAndEndsTheConnectionBeyond) {
    const LimitCase& each = GetParam();
    ScriptedPeer peer(answerWithRow(each.rowPayload));
    mysql::ConnectParams params = t::tcpParams(peer);
    params.maxAllowedPacket = kLimit;
    auto session = mysql::Session::open(params);
    std::optional<mysql::EMyError> error;
    mysql::QueryResult result;
    try {
        if (each.pipelined) {
            session->send("SELECT a");
            result = std::move(session->receive().result);
        } else {
            result = session->query("SELECT a");
        }
    } catch (const mysql::EMyError& raised) {
        error = raised;
    }
    if (each.taken) {
        ASSERT_FALSE(error) << error->message();
        ASSERT_EQ(result.rows.size(), 1u);
        EXPECT_EQ(result.rows[0][0]->size(), each.rowPayload - 3);
        return;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCode(), 2020);
    EXPECT_EQ(error->message(), "Got packet bigger than 'max_allowed_packet' bytes");
    // The stream is out of step: the connection is over.
    EXPECT_THROW(session->query("SELECT 1"), mysql::EMyError);
}

INSTANTIATE_TEST_SUITE_P(Rows, PacketLimit,
                         testing::Values(LimitCase{"AtTheLimit", kLimit, false, true},
                                         LimitCase{"OneByteOver", kLimit + 1, false, false},
                                         LimitCase{"PipelinedAtTheLimit", kLimit, true, true},
                                         LimitCase{"PipelinedOneByteOver", kLimit + 1, true, false}),
                         [](const auto& each) { return std::string(each.param.name); });

TEST(PacketLimit, AHugeValueIsRefusedUnderTheDefaultLimit) {
    std::vector<PeerStep> script = t::acceptedLogin();
    script.push_back(PeerStep::receive());
    script.push_back(
        PeerStep::send(t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::eof())));
    script.push_back(PeerStep::flood(4, std::size_t{600} << 20));
    ScriptedPeer peer(std::move(script));
    const mysql::ConnectParams params = t::tcpParams(peer, std::chrono::seconds(30));
    EXPECT_EQ(params.maxAllowedPacket, std::size_t{16} << 20);
    auto session = mysql::Session::open(params);
    try {
        session->query("SELECT a");
        ADD_FAILURE() << "the value was taken";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2020) << error.message();
        // Refused at the frame that passes the limit, not after 600 MiB.
        EXPECT_LT(session->bytesReceived(), std::uint64_t{64} << 20);
    }
}

}  // namespace
