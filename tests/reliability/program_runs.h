#pragma once
// Runs the built maintenance programs against a server port of the test's choosing
// (the server itself or a relay in front of it), in the console presentation.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/reliability/packet_relay.h"

#include "tests/support/program_run.h"
#include "tests/support/server_env.h"
#include "tests/support/sql_client.h"

namespace reliability {

testing_support::ProgramRun runMaintenanceProgram(const std::string& name,
                                                  const testing_support::ServerAddress& server,
                                                  std::uint16_t port);

// How a program reports an error that cost it the server: the line
// "<title>: <message>", or the start-up error text when it happened while the window
// was being created; either way the message names the MySQL server.
bool isLostServerReport(const std::string& stderrText, const std::string& title);

// The client's packets of a run through a relay that never cuts; throws
// std::runtime_error, with what the program said, when the run fails.
std::vector<ClientPacket> recordedRun(const std::string& name, const testing_support::ServerAddress& server,
                                      const std::string& what);

// A run through a relay that cuts the connection by the rule: the test fails unless
// the cut came and the program ended as one that lost its server.
testing_support::ProgramRun runCut(const std::string& name, const testing_support::ServerAddress& server,
                                   const CutRule& rule);

// Waits until the server runs no connection but the asking one, so that a statement
// of a cut connection, still running on the server, has finished.
void waitUntilServerIdle(const testing_support::SqlClient& sql);

}  // namespace reliability
