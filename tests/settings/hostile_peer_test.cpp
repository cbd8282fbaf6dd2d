// Both programs pointed at a peer that is no server and floods them before the
// login is done: each ends at once with a clear error and an exit status of 1,
// having held little memory at any moment (its peak resident set, as the kernel
// counts it for the finished child).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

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

ProgramEnd runAgainst(const std::string& program, std::uint16_t port) {
    const std::string outputFile = testing::TempDir() + "maint-hostile-peer-" + std::to_string(::getpid());
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t child = testing_support::startChild(
        {testing_support::builtProgram(program), "--no-defaults", "--host=127.0.0.1", "--port=" + std::to_string(port),
         "--user=root"},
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

}  // namespace
