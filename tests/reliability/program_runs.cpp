#include "tests/reliability/program_runs.h"

#include <chrono>

namespace reliability {

testing_support::ProgramRun runMaintenanceProgram(const std::string& name,
                                                  const testing_support::ServerAddress& server,
                                                  std::uint16_t port) {
    // No display: the error goes to stderr instead of a box that waits for a click.
    return testing_support::runProgram(
        {testing_support::builtProgram(name)},
        {{"MYSQL_HOST", server.host}, {"MYSQL_TCP_PORT", std::to_string(port)},
         {"MYSQL_PWD", server.password}, {"MAINT_CONSOLE", "1"}, {"DISPLAY", ""},
         {"WAYLAND_DISPLAY", ""}},
        {}, std::chrono::seconds(180));
}

bool isLostServerReport(const std::string& stderrText, const std::string& title) {
    const std::string prefix = title + ": ";
    const std::size_t lineEnd = stderrText.find('\n');
    const bool oneLine = lineEnd == std::string::npos || lineEnd + 1 == stderrText.size();
    const bool errorLine = stderrText.rfind(prefix, 0) == 0 && oneLine;
    const bool startupBox = stderrText.rfind("Application Error\nException ", 0) == 0 &&
                            stderrText.find(" in module " + title + " at ") != std::string::npos;
    return (errorLine || startupBox) && stderrText.find("MySQL server") != std::string::npos;
}

}  // namespace reliability
