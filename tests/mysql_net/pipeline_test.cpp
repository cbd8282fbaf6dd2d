// Queries sent ahead of their answers, driven by exact bytes with no socket: what
// goes out and when, which answer belongs to which query however the server's bytes
// are cut, and how a broken stream ends the pipeline.
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "mysql/net/exchange/pipeline.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
using mysql::EMyError;
using mysql::PipelinedAnswer;
namespace t = mysql_net_test;

std::string queryRequest(const std::string& sql) { return t::frame(0, "\x03" + sql); }

// A lookup answered with one row of one column.
std::string oneRowAnswer(const std::string& value) {
    return t::frame(1, "\x01") + t::frame(2, t::columnDefinition("tarifa")) + t::frame(3, t::eof()) +
           t::frame(4, t::row({value})) + t::frame(5, t::eof(0x0022));
}

std::string okAnswer(std::uint64_t affected, const std::string& info = "") {
    return t::frame(1, t::ok(affected, 0, 0x0002, 0, info));
}

std::string errAnswer(std::uint16_t code, const std::string& message) {
    return t::frame(1, t::err(code, "HY000", message));
}

// Feeds the server's bytes in slices of the given size, taking answers as they become complete.
std::vector<PipelinedAnswer> answersFrom(QueryPipeline& pipeline, const std::string& server, std::size_t slice) {
    std::vector<PipelinedAnswer> answers;
    for (std::size_t at = 0; at < server.size(); at += slice) {
        pipeline.feed(server.substr(at, slice));
        while (auto answer = pipeline.nextAnswer()) answers.push_back(std::move(*answer));
    }
    return answers;
}

TEST(Pipeline, EveryQueuedQueryGoesOutAsACommandOfItsOwnInOneWrite) {
    QueryPipeline pipeline;
    pipeline.queue("select 1");
    pipeline.queue("UPDATE t SET a=1");
    pipeline.queue("select 2");
    EXPECT_EQ(pipeline.unsent(), 3u);
    EXPECT_EQ(t::hex(pipeline.takeOutgoing(1 << 15)),
              t::hex(queryRequest("select 1") + queryRequest("UPDATE t SET a=1") + queryRequest("select 2")));
    EXPECT_EQ(pipeline.inFlight(), 3u);
    EXPECT_EQ(pipeline.takeOutgoing(1 << 15), "");
}

// However the bytes of the three answers are cut, each answer goes to its own query,
// and a server error in the middle leaves the answers around it as they are.
class AnswersInSlices : public testing::TestWithParam<std::size_t> {};

TEST_P(AnswersInSlices, EachAnswerIsMatchedToItsQueryInOrder) {
    QueryPipeline pipeline;
    for (const char* sql : {"select a", "UPDATE t SET a=1", "insert x", "select b"}) pipeline.queue(sql);
    pipeline.takeOutgoing(1 << 15);
    const std::string server = oneRowAnswer("0101210000") + okAnswer(1, "Rows matched: 1  Changed: 1  Warnings: 0") +
                               errAnswer(1644, "refused by a trigger") + oneRowAnswer("0102");
    const std::vector<PipelinedAnswer> answers = answersFrom(pipeline, server, GetParam());
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers[0].result.hasResultSet);
    ASSERT_EQ(answers[0].result.rows.size(), 1u);
    EXPECT_EQ(answers[0].result.rows[0][0], "0101210000");
    EXPECT_FALSE(answers[0].error);
    EXPECT_EQ(answers[1].result.info, "Rows matched: 1  Changed: 1  Warnings: 0");
    EXPECT_EQ(answers[1].result.affectedRows, 1u);
    ASSERT_TRUE(answers[2].error);
    EXPECT_EQ(answers[2].error->errorCode(), 1644);
    EXPECT_EQ(answers[2].error->message(), "refused by a trigger");
    EXPECT_EQ(answers[3].result.rows.at(0)[0], "0102");
    EXPECT_TRUE(pipeline.idle());
    EXPECT_EQ(pipeline.serverStatus(), 0x0022);
}

INSTANTIATE_TEST_SUITE_P(SliceSizes, AnswersInSlices, testing::Values(1, 2, 3, 5, 7, 13, 64, 4096));

// Each taking is limited in bytes, whole queries only; what is in flight no longer
// holds the rest back (sending never waits for the answers).
TEST(Pipeline, EachTakingStaysWithinItsBytesButTheFirstAlwaysGoes) {
    QueryPipeline pipeline;
    const std::string big(100, 'x');
    pipeline.queue(big);
    pipeline.queue("select 1");
    pipeline.queue("select 2");
    // Over the limit on its own, the first query still goes; nothing joins it.
    EXPECT_EQ(pipeline.takeOutgoing(50), queryRequest(big));
    EXPECT_EQ(pipeline.unsent(), 2u);
    // Room for exactly one more whole query, with nothing answered yet.
    EXPECT_EQ(pipeline.takeOutgoing(queryRequest("select 1").size() + 1), queryRequest("select 1"));
    EXPECT_EQ(pipeline.takeOutgoing(50), queryRequest("select 2"));
    EXPECT_EQ(pipeline.inFlight(), 3u);
    EXPECT_EQ(pipeline.dropUnsent(), 0u);
}

TEST(Pipeline, UnsentQueriesCanBeDropped) {
    QueryPipeline pipeline;
    pipeline.queue("select 1");
    pipeline.takeOutgoing(1 << 15);
    pipeline.queue("select 2");
    pipeline.queue("select 3");
    EXPECT_EQ(pipeline.dropUnsent(), 2u);
    pipeline.feed(okAnswer(0));
    ASSERT_TRUE(pipeline.nextAnswer());
    EXPECT_TRUE(pipeline.idle());
    EXPECT_EQ(pipeline.takeOutgoing(1 << 15), "");
}

// A request of 16 MB takes two frames (the second empty), so its answer goes on at id 2.
TEST(Pipeline, AnswerToARequestOfSeveralFramesContinuesItsSequence) {
    QueryPipeline pipeline;
    pipeline.queue(std::string(kMaxFramePayload - 1, 'x'));  // with the command byte exactly one full frame
    pipeline.queue("select 1");
    const std::string out = pipeline.takeOutgoing(std::size_t{1} << 26);
    EXPECT_EQ(out.size(), kMaxFramePayload + 2 * kFrameHeaderSize + queryRequest("select 1").size());
    const std::vector<PipelinedAnswer> answers =
        answersFrom(pipeline, t::frame(2, t::ok(3)) + okAnswer(4), 4096);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result.affectedRows, 3u);
    EXPECT_EQ(answers[1].result.affectedRows, 4u);
}

struct BrokenStreamCase {
    const char* name;
    std::string server;  // the answers to "select a" and "select b"
};

class BrokenStream : public testing::TestWithParam<BrokenStreamCase> {};

TEST_P(BrokenStream, IsAMalformedPacket) {
    QueryPipeline pipeline;
    pipeline.queue("select a");
    pipeline.queue("select b");
    pipeline.takeOutgoing(1 << 15);
    try {
        answersFrom(pipeline, GetParam().server, 4096);
        FAIL() << "no error";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), mysql::client_error::kMalformedPacket);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenStream,
    testing::Values(
        BrokenStreamCase{"second answer numbered on from the first", okAnswer(0) + t::frame(2, t::ok())},
        BrokenStreamCase{"answer to a query never sent", okAnswer(0) + okAnswer(0) + okAnswer(0)},
        BrokenStreamCase{"file request", okAnswer(0) + t::frame(1, "\xFB/etc/passwd")},
        BrokenStreamCase{"garbled first answer", t::frame(1, "") + okAnswer(0)}),
    [](const auto& testCase) {
        std::string name = testCase.param.name;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

}  // namespace
