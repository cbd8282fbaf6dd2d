/*
 * Helpers for running the console program against a given database server. Server settings go into
 * a MySQL option file made once per address, inside a temporary directory held by a static that
 * lasts until the process ends, and the command names the built program followed by
 * --defaults-extra-file and the caller's arguments. consoleEnvironment sets MAINT_CONSOLE and
 * removes the display and MYSQL_* variables, which the MySQL client would otherwise read.
 * unreachableServer swaps in a loopback port that nothing listens on.
 */
#include "tests/support/console_program.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "tests/support/loopback_socket.h"

namespace testing_support {
namespace {

// A port the system just handed out and took back: nothing listens on it.
std::uint16_t freeLoopbackPort() {
    // Port 0 lets the system choose; once the socket is closed the port is free, though another
    // process may take it later.
    const LoopbackSocket bound = openLoopbackSocket(0);
    ::close(bound.fd);
    return bound.port;
}

// An option-file value in double quotes, as the settings reader unquotes it.
std::string quotedValue(const std::string& value) {
    std::string quoted = "\"";
    for (const char c : value) {
        // A backslash or double quote gets a backslash in front, e.g. a"b becomes "a\"b".
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The settings files of this test process, one an address, removed at its end.
class SettingsDirectory {
public:
    SettingsDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "maint-test-settings.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp: cannot make " + pattern);
        path_ = pattern;
    }
    ~SettingsDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    SettingsDirectory(const SettingsDirectory&) = delete;
    SettingsDirectory& operator=(const SettingsDirectory&) = delete;

    std::filesystem::path fileFor(const ServerAddress& server) const {
        const std::lock_guard lock(mutex_);
        // The full file text is the key, so the same host, port and password share one file, while
        // a different password makes another.
        const std::string text = "[client]\nhost=" + server.host + "\nport=" + std::to_string(server.port) +
                                 "\npassword=" + quotedValue(server.password) + "\n";
        const auto known = files_.find(text);
        if (known != files_.end()) return known->second;
        // Names are numbered by how many files already exist: server-0.cnf, server-1.cnf, ...
        const std::filesystem::path file = path_ / ("server-" + std::to_string(files_.size()) + ".cnf");
        std::ofstream(file, std::ios::binary) << text;
        // Only the owner may read it, as it holds the password.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        files_.emplace(text, file);
        return file;
    }

private:
    std::filesystem::path path_;
    // Calls from several test threads are serialised; mutable because fileFor is const.
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::filesystem::path> files_;
};

}  // namespace

std::map<std::string, std::string> consoleEnvironment() {
    // An empty value removes the variable from the child's environment.
    return {{"MAINT_CONSOLE", "1"}, {"DISPLAY", ""},        {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""},
            {"MYSQL_HOST", ""},     {"MYSQL_TCP_PORT", ""}, {"MYSQL_PWD", ""},       {"MYSQL_UNIX_PORT", ""}};
}

std::string serverSettingsArgument(const ServerAddress& server) {
    // Made on first use and removed along with its files at program exit.
    static const SettingsDirectory directory;
    return "--defaults-extra-file=" + directory.fileFor(server).string();
}

std::vector<std::string> consoleCommand(const std::string& name, const ServerAddress& server,
                                        const std::vector<std::string>& arguments) {
    // The settings argument comes right after the program because MySQL accepts
    // --defaults-extra-file only as the first option.
    std::vector<std::string> command{builtProgram(name), serverSettingsArgument(server)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

ProgramRun runConsoleProgram(const std::string& name, const ServerAddress& server,
                             const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    return runProgram(consoleCommand(name, server, arguments), consoleEnvironment(), {}, limit);
}

ProgramRun runConsoleProgramOnTerminal(const std::string& name, const ServerAddress& server,
                                       const std::vector<std::string>& arguments, std::chrono::seconds limit) {
    RunOptions options;
    const std::vector<std::string> command = consoleCommand(name, server, arguments);
    options.program = command.front();
    // RunOptions takes the program and its arguments separately, so the built command is split at
    // its first element.
    options.arguments.assign(command.begin() + 1, command.end());
    options.environmentFrom(consoleEnvironment());
    options.stderrIsTerminal = true;
    options.limit = limit;
    return runProgram(options);
}

ServerAddress unreachableServer(const ServerAddress& server) {
    // Everything but the port is kept, so a test's login fails at the connection itself.
    ServerAddress nowhere = server;
    nowhere.port = freeLoopbackPort();
    return nowhere;
}

}  // namespace testing_support
