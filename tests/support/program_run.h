#pragma once
// Runs a program as a child process with extra environment and standard input,
// and collects what it printed and how it ended.
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
    int exitCode = -1;      // -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;  // killed after the time limit
    std::string out;
    std::string err;
};

// args[0] is looked up in PATH when it has no slash. Environment entries replace
// or add to the test's own environment; an empty value removes the variable.
ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment = {},
                      const std::string& input = {},
                      std::chrono::seconds limit = std::chrono::seconds(300));

// Path of a built program in the build's bin directory.
std::string builtProgram(const std::string& name);

}  // namespace testing_support
