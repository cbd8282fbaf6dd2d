#pragma once
// Runs a program as a child process the way a user or a script would: with pipes or
// a pseudo-terminal on its standard streams, an adjusted environment, input given on
// standard input or an answer typed on the terminal once the program asks for it;
// and collects what it printed and how it ended.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct RunOptions {
    std::string program;  // looked up in PATH when it has no slash
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> setEnvironment;  // replace or add
    std::vector<std::string> unsetEnvironment;
    // Written to a standard input pipe, which is then closed: a program reading it
    // sees the end of its input at once when there is none...
    std::string input;
    // ...unless the pipe stays open and silent, so that a program waiting for input waits.
    bool stdinStaysOpen = false;
    bool stdinIsTerminal = false;   // a pseudo-terminal instead of the pipe
    bool stdoutIsTerminal = false;  // the pseudo-terminal instead of a pipe
    bool stderrIsTerminal = false;  // the pseudo-terminal instead of a pipe
    int terminalColumns = 0;        // the terminal's width; 0: it does not say
    // The terminal as a login gives it: the program's controlling terminal, and a
    // line break shown as CR LF. Else the output stands as written, and the terminal
    // controls nothing.
    bool terminalAsAtLogin = false;
    // When the terminal or stderr shows this text, Enter is typed on the terminal
    // (after `typeFirst`, e.g. a password asked for).
    std::string pressEnterAfter;
    std::string typeFirst;
    // This signal is sent once the condition holds, asked while the program runs,
    // or once the terminal or stderr shows signalAfter.
    int signal = 0;
    std::function<bool()> signalWhen;
    std::string signalAfter;
    std::chrono::seconds limit{30};  // then the program and its process group are killed

    // Takes entries as consoleEnvironment gives them: an empty value removes the variable.
    void environmentFrom(const std::map<std::string, std::string>& environment);
};

struct ProgramRun {
    int exitCode = -1;      // -1 when it did not exit normally
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;  // killed after the time limit
    std::string out;
    std::string err;       // stderr when it is a pipe
    std::string terminal;  // what the program wrote on the pseudo-terminal
    bool pressedEnter = false;
    bool terminalEchoesAtEnd = false;  // the pseudo-terminal's echo once the program was gone
};

ProgramRun runProgram(const RunOptions& options);

// args[0] is the program, the rest its arguments; environment entries as
// RunOptions::environmentFrom takes them.
ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment = {},
                      const std::string& input = {},
                      std::chrono::seconds limit = std::chrono::seconds(300));

// Path of a built program in the build's bin directory.
std::string builtProgram(const std::string& name);

}  // namespace testing_support
