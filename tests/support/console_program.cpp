#include "tests/support/console_program.h"

#include <unistd.h>

#include "tests/support/loopback_socket.h"

namespace testing_support {
namespace {

// A port the system just handed out and took back: nothing listens on it.
std::uint16_t freeLoopbackPort() {
    const LoopbackSocket bound = openLoopbackSocket(0);
    ::close(bound.fd);
    return bound.port;
}

}  // namespace

std::map<std::string, std::string> consoleEnvironment(const ServerAddress& server) {
    // An empty value removes the variable from the child's environment.
    return {{"MAINT_CONSOLE", "1"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""},
            {"MYSQL_HOST", server.host},
            {"MYSQL_TCP_PORT", std::to_string(server.port)},
            {"MYSQL_PWD", server.password}};
}

ProgramRun runConsoleProgram(const std::string& name, const ServerAddress& server,
                             const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    std::vector<std::string> command{builtProgram(name)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, consoleEnvironment(server), {}, limit);
}

ServerAddress unreachableServer(const ServerAddress& server) {
    ServerAddress nowhere = server;
    nowhere.port = freeLoopbackPort();
    return nowhere;
}

}  // namespace testing_support
