/*
 * Helpers that start a built maintenance program in the console presentation on a chosen port,
 * which is either the server's own port or a PacketRelay placed in front of it, and then judge how
 * the run ended. recordedRun uses a relay with no cut rule and returns the client packets it
 * logged. runCut uses a relay with a rule and checks that the cut happened and that the program
 * exited as one that lost its server. waitUntilServerIdle is then used before the server's state
 * is inspected.
 */
#include "tests/reliability/program_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/console_program.h"

namespace reliability {

testing_support::ProgramRun runMaintenanceProgram(const std::string& name,
                                                  const testing_support::ServerAddress& server,
                                                  std::uint16_t port) {
    // No display: the error goes to stderr instead of a box that waits for a click.
    testing_support::ServerAddress through = server;
    // Only the port is replaced, so the program keeps the server's host and credentials but
    // connects through whatever listens on that port.
    through.port = port;
    return testing_support::runConsoleProgram(name, through, {}, std::chrono::seconds(180));
}

bool isLostServerReport(const std::string& stderrText, const std::string& title) {
    const std::string prefix = title + ": ";
    const std::size_t lineEnd = stderrText.find('\n');
    // The report counts as one line when it has no line break or only a final one, so
    // "tariffupdate: Lost connection to MySQL server\n" passes and a two-line text does not.
    const bool oneLine = lineEnd == std::string::npos || lineEnd + 1 == stderrText.size();
    const bool errorLine = stderrText.rfind(prefix, 0) == 0 && oneLine;
    const bool startupBox = stderrText.rfind("Application Error\nException ", 0) == 0 &&
                            stderrText.find(" in module " + title + " at ") != std::string::npos;
    return (errorLine || startupBox) && stderrText.find("MySQL server") != std::string::npos;
}

std::vector<ClientPacket> recordedRun(const std::string& name, const testing_support::ServerAddress& server,
                                      const std::string& what) {
    // std::nullopt as the rule gives a relay that forwards everything and only records.
    PacketRelay relay(server.host, server.port, std::nullopt);
    const auto run = runMaintenanceProgram(name, server, relay.port());
    if (run.exitCode != 0) throw std::runtime_error(what + " failed: " + run.err);
    return relay.clientPackets();
}

testing_support::ProgramRun runCut(const std::string& name, const testing_support::ServerAddress& server,
                                   const CutRule& rule) {
    testing_support::ProgramRun run;
    {
        PacketRelay relay(server.host, server.port, rule);
        run = runMaintenanceProgram(name, server, relay.port());
        EXPECT_TRUE(relay.cutDone()) << "the run ended before " << cutPlace(rule);
    }
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(isLostServerReport(run.err, name)) << run.err;
    return run;
}

void waitUntilServerIdle(const testing_support::SqlClient& sql) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The count leaves out this client's own connection, daemon threads and system-user rows, and
    // the loop polls every 100 ms until the count reads "0" or 120 s pass.
    while (sql.value("SELECT COUNT(*) FROM information_schema.processlist WHERE id <> CONNECTION_ID() "
                     "AND command <> 'Daemon' AND user <> 'system user'") != "0") {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the server still runs a statement of a cut connection after 120 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace reliability
