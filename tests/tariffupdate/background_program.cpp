/*
 * Starts a program with fork and execv; the child applies the environment changes and points
 * standard input, output and error at /dev/null, or standard error at the error file. The parent
 * keeps only the child's pid. running, wait and kill each collect the child through waitpid and
 * reap, which sets pid_ to -1, so later calls return at once without waiting again.
 */
#include "tests/tariffupdate/background_program.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tariffupdate_test {
namespace {

// Runs in the child between fork and exec; the test process has no other threads.
[[noreturn]] void execChild(std::vector<std::string> args, const std::map<std::string, std::string>& environment,
                            const std::string& errorFile) {
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // If the error file cannot be opened, standard error stays on /dev/null.
    const int devNull = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(devNull, fd);
    if (!errorFile.empty()) {
        const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (error >= 0) ::dup2(error, 2);
    }
    // argv points into args, which the child owns by value, so the strings live until execv. execv
    // does not search PATH, so args[0] must be a path.
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

}  // namespace

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& args,
                                     const std::map<std::string, std::string>& environment,
                                     const std::string& errorFile) {
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) execChild(args, environment, errorFile);
}

BackgroundProgram::~BackgroundProgram() { kill(); }

void BackgroundProgram::reap(int status) {
    // After a signal, exitCode_ stays -1.
    if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    pid_ = -1;
}

bool BackgroundProgram::running() {
    if (pid_ < 0) return false;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so pid_ is kept.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
    return pid_ >= 0;
}

int BackgroundProgram::wait() {
    if (pid_ < 0) return exitCode_;
    int status = 0;
    // Retries only when a signal interrupts the wait.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
    return exitCode_;
}

bool BackgroundProgram::kill() {
    if (!running()) return false;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
    return WIFSIGNALED(status);
}

}  // namespace tariffupdate_test
