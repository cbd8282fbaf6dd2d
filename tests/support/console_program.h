#pragma once
// Runs the built maintenance programs as the tests need them: in the console
// presentation (no display, standard input not a terminal, so a failed job ends
// the program at once) and logged in to a given server.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/server_env.h"

namespace testing_support {

// The environment entries that point a program at the server and keep it off any
// display; for runProgram and for starting a program by other means.
std::map<std::string, std::string> consoleEnvironment(const ServerAddress& server);

// builtProgram(name) with the arguments, under consoleEnvironment(server).
ProgramRun runConsoleProgram(const std::string& name, const ServerAddress& server,
                             const std::vector<std::string>& arguments = {},
                             std::chrono::seconds limit = std::chrono::seconds(300));

// The test server's address with a loopback port that nobody listens on.
ServerAddress unreachableServer(const ServerAddress& server);

}  // namespace testing_support
