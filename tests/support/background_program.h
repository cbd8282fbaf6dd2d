#pragma once
// A program started in the background, so that a test can watch the database or the
// screen while it works, and end it at a moment of its choosing. Standard input and
// output are /dev/null; standard error goes to a file, the test's or a temporary one
// of its own, that errors() reads.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

class BackgroundProgram {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // args[0] is looked up in PATH when it has no slash. Environment entries replace
    // or add to the test's own; an empty value removes one. keepFd stays open in the
    // program under its number (e.g. where a server says it is ready).
    BackgroundProgram(const std::vector<std::string>& args, const Environment& environment,
                      const std::string& errorFile = {}, int keepFd = -1);
    BackgroundProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
                      const std::string& errorFile = {});
    ~BackgroundProgram();  // a program still running is killed
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool running();
    // SIGKILL and wait; true when the kill is what ended it.
    bool kill();
    // Sends the signal (SIGTERM, SIGSTOP, ...) while it runs; does not wait.
    void signal(int number);
    // SIGTERM, a while to end, then SIGKILL: for a server that tidies up after itself.
    void stop();
    // Waits until it ends by itself; its exit code, -1 when a signal ended it.
    int wait();
    // Waits at most the limit, then kills it; its exit code, -1 when it was killed.
    int wait(std::chrono::seconds limit);
    // The exit code once it has ended by itself, -1 otherwise.
    int exitCode() const { return exitCode_; }
    // What it wrote on standard error so far.
    std::string errors() const;

private:
    void reap(int status);
    pid_t pid_ = -1;
    int exitCode_ = -1;
    std::string errorFile_;
    bool ownErrorFile_ = false;
};

}  // namespace testing_support
