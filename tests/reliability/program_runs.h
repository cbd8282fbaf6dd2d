#pragma once
// Runs the built maintenance programs against a server port of the test's choosing
// (the server itself or a relay in front of it), in the console presentation.
#include <cstdint>
#include <string>

#include "tests/support/program_run.h"
#include "tests/support/server_env.h"

namespace reliability {

testing_support::ProgramRun runMaintenanceProgram(const std::string& name,
                                                  const testing_support::ServerAddress& server,
                                                  std::uint16_t port);

// The one line a program prints for an error that cost it the server:
// "<title>: <message>", where the message names the MySQL server.
bool isLostServerReport(const std::string& stderrText, const std::string& title);

}  // namespace reliability
