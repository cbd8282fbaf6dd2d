// A peer that is no honest server, before the login is done: it may not make the
// client hold more than a login's packets need, nor keep it waiting past the
// login's one deadline by sending a byte now and then.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include "mysql/net/session.h"
#include "packet_builders.h"
#include "scripted_peer.h"
#include "tests/support/child_process.h"

namespace {

using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;
namespace t = mysql_net_test;

constexpr std::size_t kFloodBytes = std::size_t{200} << 20;
// The most a packet may have before the login is done.
constexpr std::size_t kLoginLimit = std::size_t{1} << 20;
// What the login may add to the client process's resident set while refusing a
// flood. (The child starts with the test process's own, which earlier tests and a
// sanitizer's shadow memory make larger; the programs' own test measures a
// program's whole peak.)
constexpr long kMostKiB = 64 * 1024;

// A frame header announcing a payload of `length` bytes.
std::string header(std::size_t length, std::uint8_t sequence) {
    return t::le(length, 3) + static_cast<char>(sequence);
}

struct LoginOutcome {
    int errorCode = 0;  // 0: logged in
    std::string message;
    long peakKiB = 0;    // the client process's largest resident set
    long grownKiB = 0;   // how much of it came during the login
};

// Logs in to the peer from a child process of its own, so that what its resident
// set grows by is the login's alone (the peer's thread stays here).
LoginOutcome loginInChild(const ScriptedPeer& peer) {
    const testing_support::ForkedRun child = testing_support::runForked([&] {
        rusage before{};
        ::getrusage(RUSAGE_SELF, &before);
        std::string result;
        try {
            mysql::Session::open(t::tcpParams(peer, std::chrono::seconds(5)));
            result = "0\n";
        } catch (const mysql::EMyError& error) {
            result = std::to_string(error.errorCode()) + "\n" + error.message();
        }
        return std::to_string(before.ru_maxrss) + "\n" + result;
    });
    const std::string& report = child.text;
    const rusage& usage = child.usage;
    LoginOutcome outcome;
    const auto first = report.find('\n');
    const auto second = report.find('\n', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        ADD_FAILURE() << "the child reported nothing";
        return outcome;
    }
    outcome.peakKiB = usage.ru_maxrss;
    outcome.grownKiB = usage.ru_maxrss - std::stol(report.substr(0, first));
    outcome.errorCode = std::stoi(report.substr(first + 1, second - first - 1));
    outcome.message = report.substr(second + 1);
    return outcome;
}

struct FloodCase {
    const char* name;
    std::vector<PeerStep> script;
    int errorCode;          // 0: the login goes through
    const char* message;    // a part of the error's message
};

void PrintTo(const FloodCase& value, std::ostream* out) { *out << value.name; }

std::string greetingFrame() { return t::frame(0, t::greeting()); }

const FloodCase kFloodCases[] = {
    {"FirstPacketOf200MB", {PeerStep::flood(0, kFloodBytes)}, 2027,
     "Malformed packet (a packet of 16777215 bytes or more announced, over the 1 MiB a packet may have before "
     "the login is done)"},
    {"AuthAnswerOf200MB", {PeerStep::send(greetingFrame()), PeerStep::receive(), PeerStep::flood(2, kFloodBytes)},
     2027, "over the 1 MiB a packet may have before the login is done"},
    {"FirstPacketJustOverTheLimit", {PeerStep::flood(0, kLoginLimit + 1)}, 2027,
     "a packet of 1048577 bytes or more announced"},
    // A login's OK may carry a long text; 64 KiB is still far inside the limit.
    {"OkWith64KiBOfInfo",
     {PeerStep::send(greetingFrame()), PeerStep::receive(),
      PeerStep::send(t::frame(2, t::ok(0, 0, 0x0002, 0, std::string(64 * 1024, 'i')))), PeerStep::receive()},
     0, ""},
};

class HostileLoginFlood : public testing::TestWithParam<FloodCase> {};

TEST_P(HostileLoginFlood, IsRefusedHoldingLittle) {
    const FloodCase& c = GetParam();
    ScriptedPeer peer(c.script);
    const LoginOutcome outcome = loginInChild(peer);
    EXPECT_EQ(outcome.errorCode, c.errorCode) << outcome.message;
    EXPECT_NE(outcome.message.find(c.message), std::string::npos) << outcome.message;
    RecordProperty("peak_KiB", std::to_string(outcome.peakKiB));
    EXPECT_LE(outcome.grownKiB, kMostKiB)
        << "peak " << outcome.peakKiB << " KiB, " << outcome.grownKiB << " KiB of it during the login";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLoginFlood, testing::ValuesIn(kFloodCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The peer sends the greeting a byte at a time, each well within the 1-second
// timeout of a single read: the login's one deadline still ends it, as a lost
// connection that says why. The greeting announces more bytes than ever come, and
// the peer stops after a while, so that a client without the deadline ends with
// the bare lost connection instead.
struct TrickleCase {
    const char* name;
    std::vector<PeerStep> script;
};

void PrintTo(const TrickleCase& value, std::ostream* out) { *out << value.name; }

const TrickleCase kTrickleCases[] = {
    {"Greeting", {PeerStep::trickle(header(200, 0) + std::string(60, 'g'), std::chrono::milliseconds(250))}},
    {"AuthAnswer",
     {PeerStep::send(greetingFrame()), PeerStep::receive(),
      PeerStep::trickle(header(200, 2) + std::string(60, 'a'), std::chrono::milliseconds(250))}},
};

class HostileLoginTrickle : public testing::TestWithParam<TrickleCase> {};

TEST_P(HostileLoginTrickle, EndsAtTheLoginsDeadline) {
    ScriptedPeer peer(GetParam().script);
    const mysql::EMyError error = t::loginError(t::tcpParams(peer, std::chrono::seconds(1)));
    EXPECT_EQ(error.errorCode(), 2013);
    EXPECT_TRUE(error.message().starts_with("Lost connection to MySQL server at 'reading ")) << error.message();
    EXPECT_TRUE(error.message().ends_with(" (no answer within 1 seconds)")) << error.message();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileLoginTrickle, testing::ValuesIn(kTrickleCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
