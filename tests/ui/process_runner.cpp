/*
 * RunProgram starts a program with its standard streams on pipes or on one pseudo-terminal, and
 * returns what it wrote and how it ended. Before forking, it opens the terminal when stdin or
 * stderr is to be one, and then three pipes. The child, in ExecChild, puts the chosen ends on
 * descriptors 0 to 2 and runs the program with the environment built by ChildEnvironment. The
 * parent closes the child's ends so that the child's exit shows up as end of file. Collect reads
 * until every output closes or the time-out kills the child, and waitpid then yields the exit
 * code.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

// The test process's own environment, which ChildEnvironment copies from.
extern char** environ;

namespace uitest {
namespace {

// Both ends stay open until RunProgram closes them by hand, because nothing here closes them on
// destruction.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
        read = ends[0];
        write = ends[1];
    }
};

// Keeps each inherited variable unless unsetEnvironment or setEnvironment names it, then appends
// the set ones, so a set name replaces the inherited value. With DISPLAY=:0 inherited and
// DISPLAY=:1 set, the child sees only DISPLAY=:1. An entry without "=" is matched by its whole
// text.
std::vector<std::string> ChildEnvironment(const RunOptions& options) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        bool drop = false;
        for (const auto& unset : options.unsetEnvironment) drop = drop || unset == name;
        for (const auto& set : options.setEnvironment) drop = drop || set.first == name;
        if (!drop) result.push_back(variable);
    }
    for (const auto& [name, value] : options.setEnvironment) result.push_back(name + "=" + value);
    return result;
}

// Output as written: no CR added before LF, no echo of the typed Enter.
void PlainTerminal(int fd) {
    // Starts from the slave's current settings and clears only output processing and echo, so
    // every other setting is kept.
    termios settings{};
    tcgetattr(fd, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSANOW, &settings);
}

// Runs only in the forked child and never returns. execve replaces the process, and if it fails
// the child ends with status 127 through _exit, without running the exit handlers copied from the
// parent.
[[noreturn]] void ExecChild(const RunOptions& options, int in, int out, int err, int terminal) {
    if (terminal >= 0) {
        setsid();
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Closes the other inherited descriptors, among them the unused pipe ends and the terminal's
    // master, so the child keeps no copy of them beyond 0 to 2.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    std::vector<std::string> arguments{options.program};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    // execve takes non-const char pointers, so they point into the strings kept alive in arguments
    // and environment until the call.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(options);
    std::vector<char*> envp;
    for (auto& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    execve(options.program.c_str(), argv.data(), envp.data());
    _exit(127);
}

// Reads everything the child writes until all its outputs are closed.
void Collect(const RunOptions& options, pid_t child, int outFd, int errFd, int masterFd,
             RunResult& result) {
    struct Source {
        int fd;
        std::string* text;
    };
    // Stdout is always a pipe. Stderr's pipe is read only when stderr is not the terminal;
    // otherwise its output lands in terminal.
    std::vector<Source> sources{{outFd, &result.out}};
    if (errFd >= 0) sources.push_back({errFd, &result.err});
    if (masterFd >= 0) sources.push_back({masterFd, &result.terminal});
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    while (!sources.empty()) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            return;
        }
        std::vector<pollfd> polled;
        for (const auto& source : sources) polled.push_back({source.fd, POLLIN, 0});
        // The 100 ms wait bounds how late the deadline is noticed while the child stays silent.
        if (poll(polled.data(), polled.size(), 100) <= 0) continue;
        // Walks backwards so that erasing a closed source at i does not shift the entries still to
        // visit, since polled and sources share indices.
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t got = read(polled[i].fd, buffer, sizeof buffer);
            if (got <= 0) {  // a pseudo-terminal reports EIO once the child is gone
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            sources[i].text->append(buffer, static_cast<std::size_t>(got));
        }
        // Searched after each round over all the text gathered so far. The answer is typed once,
        // and only on a terminal: with typeFirst "secret" it writes "secret\n".
        const bool asked = !options.pressEnterAfter.empty() &&
                           (result.err.find(options.pressEnterAfter) != std::string::npos ||
                            result.terminal.find(options.pressEnterAfter) != std::string::npos);
        if (asked && !result.pressedEnter && masterFd >= 0) {
            const std::string typed = options.typeFirst + "\n";
            result.pressedEnter = write(masterFd, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
        }
    }
}

}  // namespace

RunResult RunProgram(const RunOptions& options) {
    int master = -1;
    int slave = -1;
    if (options.stdinIsTerminal || options.stderrIsTerminal) {
        winsize size{};
        size.ws_row = 24;
        // The terminal gets 24 rows, but openpty receives the size only when a width is given.
        size.ws_col = static_cast<unsigned short>(options.terminalColumns);
        if (openpty(&master, &slave, nullptr, nullptr, options.terminalColumns > 0 ? &size : nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // Set on the slave before the fork, so the child's terminal already has output processing
        // and echo off.
        PlainTerminal(slave);
    }
    Pipe in;
    Pipe out;
    Pipe err;
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ExecChild(options, options.stdinIsTerminal ? slave : in.read, out.write,
                  options.stderrIsTerminal ? slave : err.write, master);
    }
    // The parent must keep none of the child's write ends; otherwise the output pipes would never
    // reach end of file and Collect would wait out the time-out.
    for (int fd : {in.read, out.write, err.write, slave}) {
        if (fd >= 0) close(fd);
    }
    RunResult result;
    Collect(options, child, out.read, options.stderrIsTerminal ? -1 : err.read, master, result);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal, the time-out's SIGKILL included, is reported as -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (int fd : {in.write, out.read, err.read, master}) {
        if (fd >= 0) close(fd);
    }
    return result;
}

}  // namespace uitest
