/*
 * Starts a program through startChild with standard input and output on /dev/null and standard
 * error on a file, then tracks it by pid until it is reaped. pid_ becomes -1 once reap has
 * collected the child, and exitCode_ is set only on a normal exit, so it stays -1 after a signal.
 * running, wait, kill and stop all end in reap; the destructor kills a program still running and
 * removes the error file when it was a temporary one made here.
 */
#include "tests/support/background_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/child_process.h"

namespace testing_support {
namespace {

// Owns a descriptor for the constructor's scope and throws when the open failed; the child has its
// own copies once startChild returns.
struct File {
    int fd;
    explicit File(int value) : fd(value) {
        if (fd < 0) throw std::runtime_error("cannot open a file for the background program");
    }
    ~File() { ::close(fd); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

}  // namespace

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& args, const Environment& environment,
                                     const std::string& errorFile, int keepFd) {
    // O_CLOEXEC keeps these descriptors out of programs the test starts elsewhere.
    const File devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    std::string name = errorFile;
    if (name.empty()) {
        name = "/tmp/background-errors-XXXXXX";
        const int fd = ::mkstemp(name.data());
        // mkstemp only reserves a unique name here; the file is reopened below with O_TRUNC.
        if (fd >= 0) ::close(fd);
        ownErrorFile_ = true;
    }
    errorFile_ = name;
    const File errors(::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    Environment set;
    std::vector<std::string> unset;
    // An empty value moves a name to `unset`, so childEnvironment drops it from the inherited
    // environment.
    splitEnvironment(environment, set, unset);
    ChildSetup setup;
    setup.in = devNull.fd;
    setup.out = devNull.fd;
    setup.err = errors.fd;
    setup.keep = keepFd;
    pid_ = startChild(args, childEnvironment(set, unset), setup);
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& environment,
                                     const std::string& errorFile)
    : BackgroundProgram(args, Environment(environment.begin(), environment.end()), errorFile) {}

BackgroundProgram::~BackgroundProgram() {
    kill();
    if (ownErrorFile_) std::remove(errorFile_.c_str());
}

void BackgroundProgram::reap(int status) {
    // A program ended by a signal leaves exitCode_ at -1.
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    pid_ = -1;
}

bool BackgroundProgram::running() {
    if (pid_ < 0) return false;
    int status = 0;
    // WNOHANG returns at once; only when this pid is reported does reap clear pid_.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
    return pid_ >= 0;
}

int BackgroundProgram::wait() {
    if (pid_ < 0) return exitCode_;
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
    return exitCode_;
}

int BackgroundProgram::wait(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // After a normal exit kill finds nothing running and the exit code stands; otherwise the kill
    // leaves exitCode_ at -1.
    kill();
    return exitCode_;
}

void BackgroundProgram::signal(int number) {
    if (running()) ::kill(pid_, number);
}

bool BackgroundProgram::kill() {
    if (!running()) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
    // False when the program had ended on its own before the SIGKILL was delivered.
    return WIFSIGNALED(status);
}

void BackgroundProgram::stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    // Up to 100 checks 20 ms apart, about two seconds, before falling back to SIGKILL.
    for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill();
}

std::string BackgroundProgram::errors() const {
    // Reads the whole file each call, so it also shows output written while the program still
    // runs.
    std::ifstream file(errorFile_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace testing_support
