#pragma once
// Starting a child process the tests' way, shared by the runner that waits for a
// program and the one that leaves it running: the program looked up in PATH when its
// name has no slash, the environment adjusted, the standard streams on the given
// descriptors and every other descriptor of the test closed.
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// The test's own environment with these entries set (replacing any of the same
// name) and these names removed.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& set,
                                          const std::vector<std::string>& unset);

// Entries where an empty value means "remove it": split into set and unset.
void splitEnvironment(const std::vector<std::pair<std::string, std::string>>& entries,
                      std::vector<std::pair<std::string, std::string>>& set, std::vector<std::string>& unset);

enum class ProcessGroup {
    Inherited,   // the test's own
    Own,         // a group of its own, so that a time-out can kill what it started too
    NewSession,  // a session of its own, as a program on a terminal of its own has
};

struct ChildSetup {
    int in = -1;
    int out = -1;
    int err = -1;
    int keep = -1;  // a further descriptor the child keeps under its number
    ProcessGroup group = ProcessGroup::Inherited;
    int controllingTerminal = -1;  // with NewSession: the terminal that becomes the session's
};

// Forks and runs command[0] with the arguments and the environment (entries
// "NAME=value"); the child's pid. The child restores SIGPIPE's default, as a shell
// starts a program.
pid_t startChild(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                 const ChildSetup& setup);

// What a body run in a forked child of the test gave back, and how the child ended.
struct ForkedRun {
    std::string text;  // the body's result
    int status = 0;    // as wait4 gives it
    rusage usage{};    // the child's own, its peak resident set among them
};

// Runs the body in a forked child (which may change its identity or grow its memory
// without touching the test) and reads back the text it returns; the child ends
// with 0 after it.
ForkedRun runForked(const std::function<std::string()>& body);

}  // namespace testing_support
