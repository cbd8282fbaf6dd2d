#pragma once
// A program started in the background, so that a test can watch the database while
// it works and kill it at a moment of its choosing. Its output is discarded, or its
// standard error kept in a file.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace tariffupdate_test {

class BackgroundProgram {
public:
    // Environment entries replace or add to the test's own; an empty value removes one.
    BackgroundProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& environment,
                      const std::string& errorFile = {});
    ~BackgroundProgram();  // a program still running is killed
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool running();
    // SIGKILL and wait; true when the kill is what ended it.
    bool kill();
    // Waits until it ends by itself; its exit code, -1 when a signal ended it.
    int wait();
    // The exit code once it has ended by itself, -1 otherwise.
    int exitCode() const { return exitCode_; }

private:
    void reap(int status);
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

}  // namespace tariffupdate_test
