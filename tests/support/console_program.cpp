#include "tests/support/console_program.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {
namespace {

// A port the system just handed out and took back: nothing listens on it.
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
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
