/*
 * Builds the child environments and starts child processes. childEnvironment filters the test's
 * `environ` and appends overrides, which splitEnvironment derives from pairs where an empty value
 * means removal. startChild does all allocation before fork, then in the child sets the process
 * group, redirects 0–2, closes descriptors 3 to 1023 except `keep`, and execs; runForked instead
 * runs a function in a forked child and returns its text through a pipe, together with the child's
 * wait status and resource usage.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace testing_support {
namespace {

// The char pointers point into `strings`, which must outlive the result; the trailing nullptr ends
// the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& set,
                                          const std::vector<std::string>& unset) {
    std::vector<std::string> result;
    // The name is the text before the first '=', e.g. "HOME=/h" gives HOME; with set {HOME, /x}
    // and unset {PATH}, HOME=/h and PATH are dropped and HOME=/x is appended at the end.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        const bool removed = std::find(unset.begin(), unset.end(), name) != unset.end();
        const bool replaced =
            std::any_of(set.begin(), set.end(), [&](const auto& named) { return named.first == name; });
        if (!removed && !replaced) result.push_back(variable);
    }
    for (const auto& [name, value] : set) result.push_back(name + "=" + value);
    return result;
}

void splitEnvironment(const std::vector<std::pair<std::string, std::string>>& entries,
                      std::vector<std::pair<std::string, std::string>>& set, std::vector<std::string>& unset) {
    for (const auto& [name, value] : entries) {
        if (value.empty()) {
            unset.push_back(name);
        } else {
            set.emplace_back(name, value);
        }
    }
}

pid_t startChild(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                 const ChildSetup& setup) {
    // Prepared before the fork: the child calls only async-signal-safe functions, as
    // the test may run threads (relays, proxies).
    std::vector<std::string> argStrings = command;
    std::vector<std::string> envStrings = environment;
    const std::vector<char*> argv = pointers(argStrings);
    const std::vector<char*> envp = pointers(envStrings);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid > 0) return pid;

    // setsid comes first because only a session leader can take a controlling terminal with
    // TIOCSCTTY.
    if (setup.group == ProcessGroup::NewSession) ::setsid();
    if (setup.controllingTerminal >= 0) ::ioctl(setup.controllingTerminal, TIOCSCTTY, 0);
    if (setup.group == ProcessGroup::Own) ::setpgid(0, 0);
    ::dup2(setup.in, 0);
    ::dup2(setup.out, 1);
    ::dup2(setup.err, 2);
    // Runs after dup2, so the original descriptors in `setup` are closed too once they are copied
    // onto 0–2.
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != setup.keep) ::close(fd);
    }
    ::signal(SIGPIPE, SIG_DFL);
    ::execvpe(argv[0], argv.data(), envp.data());
    // 127 is the shell's exit code for a command that couldn't be run; _exit skips the parent's
    // exit handlers and stdio buffers copied by the fork.
    static const char kFailed[] = "exec failed\n";
    (void)!::write(2, kFailed, sizeof kFailed - 1);
    ::_exit(127);
}

ForkedRun runForked(const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe(pipe) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
        ::close(pipe[0]);
        const std::string text = body();
        (void)!::write(pipe[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    ForkedRun run;
    char buffer[4096];
    // Reads in 4 KiB chunks until end of file or an error.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) run.text.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    if (::wait4(child, &run.status, 0, &run.usage) != child) throw std::runtime_error("wait4");
    return run;
}

}  // namespace testing_support

