// Both programs pointed at a peer that is no server and floods them before the
// login is done, or after it sends a value larger than the client's
// max_allowed_packet: each ends at once with a clear error and an exit status of
// 1, having held little memory at any moment (its peak resident set, as the
// kernel counts it for the finished child). A result without end, which no
// packet limit bounds (nor does it in the standard clients), ends in words once
// memory runs out.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/mysql_net/packet_builders.h"
#include "tests/mysql_net/scripted_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/program_run.h"

namespace {

using mysql_net_test::PeerStep;
using mysql_net_test::ScriptedPeer;

constexpr std::size_t kFloodBytes = std::size_t{200} << 20;
constexpr long kMostKiB = 64 * 1024;

struct ProgramEnd {
    int exitCode = -1;
    long peakKiB = 0;
    std::string output;  // stdout and stderr
};

// wrapper: a command the program runs under (prlimit ...), may be empty.
ProgramEnd runAgainst(const std::string& program, std::uint16_t port, std::vector<std::string> wrapper = {}) {
    const std::string outputFile = testing::TempDir() + "maint-hostile-peer-" + std::to_string(::getpid());
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<std::string> command = std::move(wrapper);
    for (std::string part :
         {testing_support::builtProgram(program), std::string("--no-defaults"), std::string("--host=127.0.0.1"),
          "--port=" + std::to_string(port), std::string("--user=root")}) {
        command.push_back(std::move(part));
    }
    const pid_t child = testing_support::startChild(
        command,
        testing_support::childEnvironment({{"MAINT_CONSOLE", "1"}},
                                          {"DISPLAY", "WAYLAND_DISPLAY", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD"}),
        {.in = in, .out = out, .err = out});
    ::close(out);
    ::close(in);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ProgramEnd end;
    end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.peakKiB = usage.ru_maxrss;
    std::ostringstream text;
    text << std::ifstream(outputFile).rdbuf();
    end.output = text.str();
    ::unlink(outputFile.c_str());
    return end;
}

TEST(HostilePeer, AFloodBeforeTheLoginEndsTheProgramHoldingLittle) {
    for (const std::string program : {"tariffupdate", "alter"}) {
        SCOPED_TRACE(program);
        ScriptedPeer peer({PeerStep::flood(0, kFloodBytes)});
        const ProgramEnd end = runAgainst(program, peer.port());
        EXPECT_EQ(end.exitCode, 1) << end.output;
        EXPECT_NE(end.output.find("before the login is done"), std::string::npos) << end.output;
        EXPECT_LE(end.peakKiB, kMostKiB) << end.output;
        RecordProperty(program + "_peak_KiB", std::to_string(end.peakKiB));
    }
}

// A login, then a result of one column whose rows follow: the answer to the
// program's first statement.
std::vector<PeerStep> resultAfterLogin(PeerStep rows) {
    namespace t = mysql_net_test;
    std::vector<PeerStep> script = t::acceptedLogin();
    script.push_back(PeerStep::receive());
    script.push_back(
        PeerStep::send(t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::eof())));
    script.push_back(std::move(rows));
    return script;
}

TEST(HostilePeer, AValueOverMaxAllowedPacketEndsTheProgramWith2020HoldingLittle) {
    for (const std::string program : {"tariffupdate", "alter"}) {
        SCOPED_TRACE(program);
        ScriptedPeer peer(resultAfterLogin(PeerStep::flood(4, std::size_t{600} << 20)));
        const ProgramEnd end = runAgainst(program, peer.port());
        EXPECT_EQ(end.exitCode, 1) << end.output;
        EXPECT_NE(end.output.find("Got packet bigger than 'max_allowed_packet' bytes"), std::string::npos)
            << end.output;
        EXPECT_NE(end.output.find("max-allowed-packet"), std::string::npos) << end.output;  // the advice
        EXPECT_LE(end.peakKiB, kMostKiB) << end.output;
        RecordProperty(program + "_peak_KiB", std::to_string(end.peakKiB));
    }
}

// Rows without end fill memory as they do in the standard clients, which bound a
// packet but not a whole result; with the address space limited, the run ends
// with its summary and the failure in words, not a bare std::bad_alloc.
TEST(HostilePeer, EndlessRowsEndInWordsWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    const std::string row = mysql_net_test::row({std::string(200, 'r')});
    for (const std::string program : {"tariffupdate", "alter"}) {
        SCOPED_TRACE(program);
        ScriptedPeer peer(resultAfterLogin(PeerStep::endlessRows(4, row)));
        const ProgramEnd end = runAgainst(program, peer.port(), {"prlimit", "--as=1073741824", "--"});
        EXPECT_EQ(end.exitCode, 1) << end.output;
        EXPECT_NE(end.output.find("out of memory: the system gave the program no more memory"), std::string::npos)
            << end.output;
        EXPECT_EQ(end.output.find("bad_alloc"), std::string::npos) << end.output;
    }
}

}  // namespace
