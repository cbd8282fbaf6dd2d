// The client layer's pipeline against a scripted server: the first failure, wherever
// it comes, stops the sending, the answers still on their way reach their handlers,
// and then the first failure is raised exactly as it came.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mysql/net/errors.h"
#include "mysql/pipeline.h"
#include "tests/mysql_net/packet_builders.h"
#include "tests/mysql_net/scripted_peer.h"

namespace {

using mysql::EDatabaseError;
using mysql::EMyError;
using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

using mysql_net_test::tcpParams;

std::string okAnswer(std::uint64_t affected) { return t::frame(1, t::ok(affected)); }
std::string errAnswer(std::uint16_t code, const std::string& message) {
    return t::frame(1, t::err(code, "45000", message));
}
const std::string kQuitPacket = std::string(1, '\0') + "\x01";

struct Outcome {
    std::vector<std::uint64_t> handled;  // the affected count of each answer handed on
    int errorCode = 0;                   // 0: no EMyError
    std::string message;                 // of the error raised
    std::vector<std::string> received;   // the peer's packets after the login
};

// Four statements go out at once (more would follow, one per answer, as the merge
// adds them); the server reads them, then answers with the given bytes.
Outcome runFour(const std::string& answers, bool closeAfterAnswers, std::size_t handlerThatThrows = 99) {
    std::vector<PeerStep> script = t::acceptedLogin();
    for (int i = 0; i < 4; ++i) script.push_back(PeerStep::receive());
    script.push_back(PeerStep::send(answers));
    script.push_back(closeAfterAnswers ? PeerStep::close() : PeerStep::receive());
    ScriptedPeer peer(std::move(script));
    Outcome outcome;
    {
        mysql::TMyConnection connection(tcpParams(peer));
        mysql::StatementPipeline pipeline(connection);
        std::size_t added = 0;
        auto addNext = [&](auto& self) -> void {
            const std::size_t index = added++;
            pipeline.Add("s" + std::to_string(index), [&, index](mysql::QueryResult& answer) {
                outcome.handled.push_back(answer.affectedRows);
                if (index == handlerThatThrows) throw EDatabaseError("Update failed. Found 2 records.");
                self(self);  // a new statement for each answer, while nothing failed
            });
        };
        for (int i = 0; i < 4; ++i) addNext(addNext);
        try {
            while (pipeline.Outstanding() > 0) pipeline.ReceiveNext();
            outcome.message = "no error";
        } catch (const EMyError& error) {
            outcome.errorCode = error.errorCode();
            outcome.message = error.message();
        } catch (const EDatabaseError& error) {
            outcome.message = error.message();
        }
        EXPECT_EQ(pipeline.Outstanding(), 0u);
    }
    std::vector<std::string> received = peer.received();
    outcome.received.assign(received.begin() + std::min<std::ptrdiff_t>(1, std::ssize(received)), received.end());
    return outcome;
}

// A server error at each of the four positions: the other three answers reach their
// handlers, nothing goes out after the four (the next packet is the quit), and the
// server's error is raised.
class ServerErrorAt : public testing::TestWithParam<std::size_t> {};

TEST_P(ServerErrorAt, StopsTheSendingAndIsRaisedAfterTheRest) {
    std::string answers;
    std::vector<std::uint64_t> expectedHandled;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i == GetParam()) {
            answers += errAnswer(1644, "refused for row " + std::to_string(i));
        } else {
            answers += okAnswer(i + 1);
            expectedHandled.push_back(i + 1);
        }
    }
    const Outcome outcome = runFour(answers, false);
    EXPECT_EQ(outcome.errorCode, 1644);
    EXPECT_EQ(outcome.message, "refused for row " + std::to_string(GetParam()));
    EXPECT_EQ(outcome.handled, expectedHandled);
    // The answers before the error each added a statement, but the error was already
    // there to be read: they never went out.
    EXPECT_EQ(outcome.received,
              (std::vector<std::string>{t::receivedQuery("s0"), t::receivedQuery("s1"), t::receivedQuery("s2"), t::receivedQuery("s3"),
                                        kQuitPacket}));
}

INSTANTIATE_TEST_SUITE_P(Positions, ServerErrorAt, testing::Range<std::size_t>(0, 4));

TEST(StatementPipeline, OfTwoServerErrorsTheFirstIsRaised) {
    const Outcome outcome =
        runFour(okAnswer(1) + errAnswer(1644, "first") + errAnswer(1062, "second") + okAnswer(4), false);
    EXPECT_EQ(outcome.errorCode, 1644);
    EXPECT_EQ(outcome.message, "first");
    EXPECT_EQ(outcome.handled, (std::vector<std::uint64_t>{1, 4}));
}

// A handler's own failure (a write-back that matched two rows) stops the pipeline as
// a server error does.
TEST(StatementPipeline, AHandlersFailureIsRaisedAfterTheRest) {
    const Outcome outcome = runFour(okAnswer(1) + okAnswer(2) + okAnswer(3) + okAnswer(4), false, 1);
    EXPECT_EQ(outcome.errorCode, 0);
    EXPECT_EQ(outcome.message, "Update failed. Found 2 records.");
    EXPECT_EQ(outcome.handled, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

// The server errs on the second statement and closes before the last answer: the
// server's error stays the one raised.
TEST(StatementPipeline, AConnectionLostAfterAFailureDoesNotHideIt) {
    const Outcome outcome = runFour(okAnswer(1) + errAnswer(1644, "first") + okAnswer(3), true);
    EXPECT_EQ(outcome.errorCode, 1644);
    EXPECT_EQ(outcome.message, "first");
    EXPECT_EQ(outcome.handled, (std::vector<std::uint64_t>{1, 3}));
}

TEST(StatementPipeline, AConnectionLostMidwayIsRaisedAtOnce) {
    const Outcome outcome = runFour(okAnswer(1) + okAnswer(2), true);
    EXPECT_EQ(outcome.errorCode, 2013);
    EXPECT_EQ(outcome.message, "Lost connection to MySQL server during query");
    EXPECT_EQ(outcome.handled, (std::vector<std::uint64_t>{1, 2}));
}

}  // namespace
