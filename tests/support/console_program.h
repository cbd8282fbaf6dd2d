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

// The environment entries that keep a program off any display, without the
// MYSQL_* variables of the test's own environment; for runProgram and for starting
// a program by other means. The server is named on the command line: the programs
// take the environment only where no settings file gives a value, and the build
// tree's maintenance.cnf names host and port.
std::map<std::string, std::string> consoleEnvironment();

// "--defaults-extra-file=FILE", FILE a settings file naming the server's host, port
// and password over TCP (written once per address, mode 0600, in a directory of
// this test process). It comes after the settings beside the program and wins.
std::string serverSettingsArgument(const ServerAddress& server);

// builtProgram(name), serverSettingsArgument(server), then the arguments.
std::vector<std::string> consoleCommand(const std::string& name, const ServerAddress& server,
                                        const std::vector<std::string>& arguments = {});

// consoleCommand(name, server, arguments) under consoleEnvironment().
ProgramRun runConsoleProgram(const std::string& name, const ServerAddress& server,
                             const std::vector<std::string>& arguments = {},
                             std::chrono::seconds limit = std::chrono::seconds(300));

// The same with standard error on a pseudo-terminal, so that the progress line is
// drawn (ProgramRun::terminal holds it and the messages); standard input stays a pipe.
ProgramRun runConsoleProgramOnTerminal(const std::string& name, const ServerAddress& server,
                                       const std::vector<std::string>& arguments = {},
                                       std::chrono::seconds limit = std::chrono::seconds(300));

// The test server's address with a loopback port that nobody listens on.
ServerAddress unreachableServer(const ServerAddress& server);

}  // namespace testing_support
