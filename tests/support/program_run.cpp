/*
 * Runs a child program with pipes or a pseudo-terminal on its standard streams and collects what
 * it writes. runProgram builds the descriptors, hands the child's ends to startChild and closes
 * them on its own side. collect then polls the runner's ends until each reaches end of file or
 * time runs out, meanwhile writing the input, sending a signal and typing Enter as the options
 * ask. Afterwards a timed-out child and its group are killed, and the wait status fills the exit
 * code or signal.
 */
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>

#include "tests/support/child_process.h"

namespace testing_support {
namespace {

// Owns one descriptor and closes it on destruction. close sets fd to -1, so a second close, or the
// destructor after it, does nothing.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int value) : fd(value) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    bool open() const { return fd >= 0; }
};

struct Pipe {
    Descriptor read;
    Descriptor write;
    Pipe() {
        int ends[2];
        // Both ends are close-on-exec, so they do not stay open under their own numbers in an
        // executed program.
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read.fd = ends[0];
        write.fd = ends[1];
    }
};

// The pseudo-terminal's output as written: no CR added before LF, no echo of what is typed.
void plainTerminal(int fd) {
    termios settings{};
    ::tcgetattr(fd, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(fd, TCSANOW, &settings);
}

struct Terminal {
    Descriptor master;
    Descriptor slave;
    // Rows are fixed at 24. Columns of 0 or less pass no size at all, leaving the default.
    // asAtLogin keeps the default line settings instead of plainTerminal.
    Terminal(int columns, bool asAtLogin) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(columns);
        if (::openpty(&master.fd, &slave.fd, nullptr, nullptr, columns > 0 ? &size : nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        ::fcntl(master.fd, F_SETFD, FD_CLOEXEC);
        if (!asAtLogin) plainTerminal(slave.fd);
    }
};

// Where the child's standard streams lead, on the runner's side.
struct Streams {
    Pipe in;
    Pipe out;
    Pipe err;
    Descriptor* terminal = nullptr;  // the pseudo-terminal's master side, if any
};

// Feeds the input and collects every output until the child closes them all, typing
// Enter once the program asks and signalling it once asked to; false when time ran
// out first.
bool collect(const RunOptions& options, pid_t pid, Streams& streams, ProgramRun& run) {
    // Each source ties one of the runner's descriptors to the text it fills. A source leaves the
    // list at end of file, and the loop ends when none is left.
    struct Source {
        Descriptor* descriptor;
        std::string* text;
    };
    std::vector<Source> sources;
    // A stream on the terminal has no pipe to read; its output arrives through the master side
    // into run.terminal.
    if (!options.stdoutIsTerminal) sources.push_back({&streams.out.read, &run.out});
    if (!options.stderrIsTerminal) sources.push_back({&streams.err.read, &run.err});
    if (streams.terminal != nullptr) sources.push_back({streams.terminal, &run.terminal});

    Descriptor& in = streams.in.write;
    std::size_t written = 0;
    // Standard input is closed at once when it is the terminal or when there is nothing to send,
    // so the child sees end of file. stdinStaysOpen keeps the pipe open even without data.
    if (options.stdinIsTerminal || (options.input.empty() && !options.stdinStaysOpen)) in.close();
    if (in.open()) ::fcntl(in.fd, F_SETFL, O_NONBLOCK);  // a child that never reads must not block us
    const bool feeding = in.open() && !options.input.empty();

    bool signalled = false;
    const auto deadline = std::chrono::steady_clock::now() + options.limit;
    while (!sources.empty()) {
        if (!signalled && options.signalWhen && options.signalWhen()) {
            ::kill(pid, options.signal);
            signalled = true;
        }
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // While signalWhen has not yet fired, poll wakes at least every 20 ms, so the condition is
        // checked often even when the child is quiet.
        if (options.signalWhen && !signalled) left = std::min(left, std::chrono::milliseconds(20));
        std::vector<pollfd> polled;
        for (const Source& source : sources) polled.push_back({source.descriptor->fd, POLLIN, 0});
        const bool writing = feeding && in.open() && written < options.input.size();
        if (writing) polled.push_back({in.fd, POLLOUT, 0});
        // A timeout or an interrupted poll just starts the next round, where the deadline is
        // checked first.
        if (::poll(polled.data(), polled.size(), static_cast<int>(left.count())) <= 0) continue;
        // The input pipe is polled last, so its result is polled.back(). Non-blocking writes may
        // be partial, and written tracks progress. An error other than EAGAIN, or the last byte
        // sent, closes the pipe so the child reads end of file.
        if (writing && polled.back().revents != 0) {
            const ssize_t n = ::write(in.fd, options.input.data() + written, options.input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN) || (written == options.input.size() && !options.stdinStaysOpen)) {
                in.close();
            }
        }
        // Walking backwards lets erase remove a source without shifting the indexes still to be
        // visited. polled[i] matches sources[i] because the sources were pushed first.
        for (std::size_t i = sources.size(); i-- > 0;) {
            if (polled[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = ::read(polled[i].fd, buffer, sizeof buffer);
            if (got <= 0) {  // a pseudo-terminal reports EIO once the child is gone
                termios settings{};
                // The terminal's settings are read just before the master closes, so a test can
                // see whether the program left echo switched on.
                if (sources[i].descriptor == streams.terminal && ::tcgetattr(polled[i].fd, &settings) == 0) {
                    run.terminalEchoesAtEnd = (settings.c_lflag & ECHO) != 0;
                }
                sources[i].descriptor->close();
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            sources[i].text->append(buffer, static_cast<std::size_t>(got));
        }
        // The text is searched in both standard error and the terminal output; the signal is sent
        // only once, even if the text appears again.
        if (!signalled && !options.signalAfter.empty() &&
            (run.err.find(options.signalAfter) != std::string::npos ||
             run.terminal.find(options.signalAfter) != std::string::npos)) {
            ::kill(pid, options.signal);
            signalled = true;
        }
        const bool asked = !options.pressEnterAfter.empty() &&
                           (run.err.find(options.pressEnterAfter) != std::string::npos ||
                            run.terminal.find(options.pressEnterAfter) != std::string::npos);
        // Enter is typed once, and only on the terminal. typeFirst goes before the line break, so
        // "yes" sends "yes\n". pressedEnter records whether the whole write got through.
        if (asked && !run.pressedEnter && streams.terminal != nullptr && streams.terminal->open()) {
            const std::string typed = options.typeFirst + "\n";
            run.pressedEnter =
                ::write(streams.terminal->fd, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
        }
    }
    return true;
}

}  // namespace

void RunOptions::environmentFrom(const std::map<std::string, std::string>& environment) {
    // Splits the map into variables to set and variables to unset, as splitEnvironment decides.
    splitEnvironment({environment.begin(), environment.end()}, setEnvironment, unsetEnvironment);
}

ProgramRun runProgram(const RunOptions& options) {
    std::vector<std::string> command{options.program};
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    const std::vector<std::string> environment = childEnvironment(options.setEnvironment, options.unsetEnvironment);

    // One pseudo-terminal serves every stream chosen for it. With a terminal the child starts a
    // new session, and with terminalAsAtLogin the slave becomes its controlling terminal.
    const bool withTerminal = options.stdinIsTerminal || options.stdoutIsTerminal || options.stderrIsTerminal;
    std::optional<Terminal> terminal;
    if (withTerminal) terminal.emplace(options.terminalColumns, options.terminalAsAtLogin);
    Streams streams;
    ::signal(SIGPIPE, SIG_IGN);  // writing to a child that has gone must not end the test

    ChildSetup setup;
    // terminal is dereferenced only where withTerminal made it exist.
    setup.in = options.stdinIsTerminal ? terminal->slave.fd : streams.in.read.fd;
    setup.out = options.stdoutIsTerminal ? terminal->slave.fd : streams.out.write.fd;
    setup.err = options.stderrIsTerminal ? terminal->slave.fd : streams.err.write.fd;
    setup.group = withTerminal ? ProcessGroup::NewSession : ProcessGroup::Own;
    if (withTerminal && options.terminalAsAtLogin) setup.controllingTerminal = terminal->slave.fd;
    const pid_t pid = startChild(command, environment, setup);
    // The runner must close the child's ends, or the read ends would never see end of file while
    // the runner still held a write end.
    streams.in.read.close();
    streams.out.write.close();
    streams.err.write.close();
    if (terminal) {
        terminal->slave.close();
        streams.terminal = &terminal->master;
    }

    ProgramRun run;
    if (!collect(options, pid, streams, run)) {
        // Killing -pid reaches the process group the child leads (its own group or new session);
        // killing pid as well reaches the child if it has left that group.
        run.timedOut = true;
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    // Retries only on EINTR; this wait also reaps a child killed above.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For a child that has ended, exactly one of exitCode and signal is filled.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

ProgramRun runProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
                      const std::string& input, std::chrono::seconds limit) {
    RunOptions options;
    // args.at(0) throws on an empty command; the remaining elements become the arguments.
    options.program = args.at(0);
    options.arguments.assign(args.begin() + 1, args.end());
    options.environmentFrom(environment);
    options.input = input;
    options.limit = limit;
    return runProgram(options);
}

// Joins the build's program directory and the name; it does not check that the file exists.
std::string builtProgram(const std::string& name) { return std::string(MAINT_BIN_DIR) + "/" + name; }

}  // namespace testing_support
