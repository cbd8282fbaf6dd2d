// Queries sent ahead of their answers, against a scripted server on loopback: the
// queries go out before any answer is read, the answers are matched to their
// queries however the server spreads them over its writes, sending and reading go
// on side by side whatever pace the server keeps, and a server that closes midway
// ends the pipeline as a lost connection.
#include <gtest/gtest.h>

#include <chrono>

#include "mysql/net/session.h"
#include "packet_builders.h"
#include "scripted_peer.h"

namespace {

using mysql::EMyError;
using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

using mysql_net_test::tcpParams;

std::string valueAnswer(const std::string& value) {
    return t::frame(1, "\x01") + t::frame(2, t::columnDefinition("v")) + t::frame(3, t::eof()) +
           t::frame(4, t::row({value})) + t::frame(5, t::eof());
}

// How the server interleaves reading the three queries with writing their answers.
struct ScheduleCase {
    const char* name;
    std::vector<PeerStep> afterLogin;
};

std::vector<ScheduleCase> schedules() {
    const std::string a = valueAnswer("a");
    const std::string b = t::frame(1, t::ok(2, 0, 0x0002, 0, "Rows matched: 2  Changed: 2  Warnings: 0"));
    const std::string c = valueAnswer("c");
    return {
        // Answers nothing before all three queries are there: a client that waits
        // for each answer before sending the next would never get one.
        {"all_queries_first", {PeerStep::receive(), PeerStep::receive(), PeerStep::receive(),
                               PeerStep::send(a + b + c)}},
        {"each_answered_at_once", {PeerStep::receive(), PeerStep::send(a), PeerStep::receive(), PeerStep::send(b),
                                   PeerStep::receive(), PeerStep::send(c)}},
        {"answers_split_across_packets", {PeerStep::receive(), PeerStep::receive(), PeerStep::send(a + b.substr(0, 3)),
                                          PeerStep::receive(), PeerStep::send(b.substr(3) + c.substr(0, 9)),
                                          PeerStep::send(c.substr(9))}},
    };
}

class Schedule : public testing::TestWithParam<ScheduleCase> {};

TEST_P(Schedule, EachAnswerGoesToItsQuery) {
    std::vector<PeerStep> script = t::acceptedLogin();
    for (const PeerStep& step : GetParam().afterLogin) script.push_back(step);
    script.push_back(PeerStep::staySilent());
    ScriptedPeer peer(std::move(script));
    {
        auto session = mysql::Session::open(tcpParams(peer));
        session->send("select a");
        session->send("UPDATE t SET x=1");
        session->send("select c");
        EXPECT_EQ(session->receive().result.rows.at(0).at(0), "a");
        const mysql::PipelinedAnswer update = session->receive();
        EXPECT_FALSE(update.error);
        EXPECT_EQ(update.result.info, "Rows matched: 2  Changed: 2  Warnings: 0");
        EXPECT_EQ(session->receive().result.rows.at(0).at(0), "c");
    }
    const std::vector<std::string> received = peer.received();
    ASSERT_EQ(received.size(), 4u);  // the login response, then the queries, each a command of its own
    EXPECT_EQ(received[1], t::receivedQuery("select a"));
    EXPECT_EQ(received[2], t::receivedQuery("UPDATE t SET x=1"));
    EXPECT_EQ(received[3], t::receivedQuery("select c"));
}

INSTANTIATE_TEST_SUITE_P(Peer, Schedule, testing::ValuesIn(schedules()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Megabytes each way, far more than the socket buffers hold, at the pace of a
// server that reads everything before it answers (a client that waits for answers
// before sending more would wait for ever), of one that answers each query at once
// and takes no more until its answer is read (a client that only writes until it
// is done would wait for ever), and of a slow one with a small receive buffer.
struct PaceCase {
    const char* name;
    int receiveBuffer;  // the server's; 0: the system's
    bool answersAfterAll;
    std::chrono::milliseconds pause;  // before each answer
};

class ServerPace : public testing::TestWithParam<PaceCase> {};

TEST_P(ServerPace, EveryQueryArrivesAndEveryAnswerReachesItsQuery) {
    const PaceCase& pace = GetParam();
    constexpr int kQueries = 64;
    auto sql = [](int i) { return "select '" + std::string(32 * 1024, static_cast<char>('a' + i % 26)) + "'"; };
    auto answer = [](int i) { return valueAnswer(std::to_string(i) + std::string(16 * 1024, '.')); };
    std::vector<PeerStep> script = t::acceptedLogin();
    std::string allAnswers;
    for (int i = 0; i < kQueries; ++i) {
        script.push_back(PeerStep::receive());
        if (pace.answersAfterAll) {
            allAnswers += answer(i);
            continue;
        }
        if (pace.pause.count() > 0) script.push_back(PeerStep::wait(pace.pause));
        script.push_back(PeerStep::send(answer(i)));
    }
    if (pace.answersAfterAll) script.push_back(PeerStep::send(allAnswers));
    script.push_back(PeerStep::staySilent());
    ScriptedPeer peer(std::move(script), pace.receiveBuffer);
    {
        auto session = mysql::Session::open(tcpParams(peer));
        for (int i = 0; i < kQueries; ++i) session->send(sql(i));
        for (int i = 0; i < kQueries; ++i) {
            const mysql::PipelinedAnswer got = session->receive();
            ASSERT_FALSE(got.error);
            EXPECT_EQ(got.result.rows.at(0).at(0), std::to_string(i) + std::string(16 * 1024, '.'));
        }
    }
    const std::vector<std::string> received = peer.received();
    ASSERT_EQ(received.size(), kQueries + 1u);  // the login response, then the queries
    for (int i = 0; i < kQueries; ++i) EXPECT_TRUE(received[i + 1] == t::receivedQuery(sql(i))) << "query " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Peer, ServerPace,
    testing::Values(PaceCase{"reads_everything_before_answering", 0, true, std::chrono::milliseconds(0)},
                    PaceCase{"answers_each_at_once_reading_slowly", 4096, false, std::chrono::milliseconds(0)},
                    PaceCase{"answers_late_with_a_small_buffer", 4096, false, std::chrono::milliseconds(2)}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PeerPipeline, AServerErrorIsTheAnswerOfItsQueryAndTheOthersGoOn) {
    std::vector<PeerStep> script = t::acceptedLogin();
    script.insert(script.end(), {PeerStep::receive(), PeerStep::receive(), PeerStep::receive(),
                                 PeerStep::send(valueAnswer("a") + t::frame(1, t::err(1062, "23000", "Duplicate entry '7' for key 'PRIMARY'")) +
                                                valueAnswer("c")),
                                 PeerStep::staySilent()});
    ScriptedPeer peer(std::move(script));
    auto session = mysql::Session::open(tcpParams(peer));
    for (const char* sql : {"select a", "insert b", "select c"}) session->send(sql);
    EXPECT_FALSE(session->receive().error);
    const mysql::PipelinedAnswer failed = session->receive();
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->errorCode(), 1062);
    EXPECT_EQ(failed.error->message(), "Duplicate entry '7' for key 'PRIMARY'");
    EXPECT_EQ(session->receive().result.rows.at(0).at(0), "c");
}

// A query of its own while answers are outstanding: it goes out behind them, and
// their answers wait for receive().
TEST(PeerPipeline, AQueryInTheMiddleKeepsTheEarlierAnswersForLater) {
    std::vector<PeerStep> script = t::acceptedLogin();
    script.insert(script.end(), {PeerStep::receive(), PeerStep::receive(),
                                 PeerStep::send(valueAnswer("a") + valueAnswer("b")), PeerStep::receive(),
                                 PeerStep::send(valueAnswer("index")), PeerStep::staySilent()});
    ScriptedPeer peer(std::move(script));
    auto session = mysql::Session::open(tcpParams(peer));
    session->send("select a");
    session->send("select b");
    EXPECT_EQ(session->query("SHOW INDEX FROM t").rows.at(0).at(0), "index");
    EXPECT_EQ(session->receive().result.rows.at(0).at(0), "a");
    EXPECT_EQ(session->receive().result.rows.at(0).at(0), "b");
}

TEST(PeerPipeline, QueuedQueriesThatHaveNotGoneOutCanBeDropped) {
    std::vector<PeerStep> script = t::acceptedLogin();
    script.insert(script.end(), {PeerStep::receive(), PeerStep::send(valueAnswer("a")), PeerStep::receive(),
                                 PeerStep::send(valueAnswer("after")), PeerStep::receive()});
    ScriptedPeer peer(std::move(script));
    {
        auto session = mysql::Session::open(tcpParams(peer));
        session->send("select a");
        EXPECT_EQ(session->receive().result.rows.at(0).at(0), "a");
        session->send("never 1");
        session->send("never 2");
        EXPECT_EQ(session->dropUnsent(), 2u);
        EXPECT_EQ(session->query("select after").rows.at(0).at(0), "after");
    }
    const std::vector<std::string> received = peer.received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[2], t::receivedQuery("select after"));
    EXPECT_EQ(received[3], std::string(1, '\0') + "\x01");  // quit
}

// The server answers the first query and closes: the first answer stands, the next
// receive reports the lost connection, and everything after it the server gone.
TEST(PeerPipeline, AServerThatClosesMidwayLosesTheAnswersStillOutstanding) {
    std::vector<PeerStep> script = t::acceptedLogin();
    const std::string second = valueAnswer("b");
    script.insert(script.end(), {PeerStep::receive(), PeerStep::receive(), PeerStep::receive(),
                                 PeerStep::send(valueAnswer("a") + second.substr(0, 7)), PeerStep::close()});
    ScriptedPeer peer(std::move(script));
    auto session = mysql::Session::open(tcpParams(peer));
    for (const char* sql : {"select a", "select b", "select c"}) session->send(sql);
    EXPECT_EQ(session->receive().result.rows.at(0).at(0), "a");
    try {
        session->receive();
        FAIL() << "an answer from a closed connection";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2013);
        EXPECT_EQ(error.message(), "Lost connection to MySQL server during query");
    }
    try {
        session->send("select d");
        FAIL() << "a dead session took a query";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2006);
    }
}

}  // namespace
