/*
 * Runs scripts/testdb through a shell and reads a server's address from the files that script
 * leaves in a directory.
 */
#include "tests/support/own_server.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace testing_support {

// The script's own client follows MYSQL_HOST/MYSQL_TCP_PORT to the shared server
// unless they are unset; servers in the directory get their scratch files there.
std::string testdb(const std::string& arguments) {
    // The shell appends "exit N" after the script's merged output, and success is judged from that
    // line rather than from pclose. The arguments reach the shell unquoted.
    const std::string command = "env -u MYSQL_HOST -u MYSQL_TCP_PORT -u MYSQL_PWD " + std::string(MAINT_SOURCE_DIR) +
                                "/scripts/testdb " + arguments + " 2>&1; echo \"exit $?\"";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::string text;
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    // Only the last "exit " counts, so the same word earlier in the output does no harm.
    // Everything before it is returned: "started\nexit 0\n" gives "started\n".
    const std::size_t last = text.rfind("exit ");
    if (last == std::string::npos || text.compare(last, 7, "exit 0\n") != 0) {
        throw std::runtime_error("scripts/testdb " + arguments + " failed: " + text);
    }
    return text.substr(0, last);
}

ServerAddress serverIn(const std::string& dir) {
    std::ifstream portFile(dir + "/port");
    int port = 0;
    portFile >> port;
    // A missing or unreadable port file leaves port at 0, which counts as no server. The host is
    // always loopback, and the password comes from this process's MYSQL_PWD.
    if (port == 0) throw std::runtime_error("no server in " + dir);
    const char* password = std::getenv("MYSQL_PWD");
    return {"127.0.0.1", static_cast<std::uint16_t>(port), password ? password : "", dir + "/mysqld.sock"};
}

}  // namespace testing_support
