#pragma once
// Runs a program the way a user or a script would: with pipes or a pseudo-
// terminal on its standard streams, an adjusted environment, and an answer typed
// on the terminal once the program asks for it.
#include <string>
#include <utility>
#include <vector>

namespace uitest {

struct RunOptions {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> setEnvironment;
    std::vector<std::string> unsetEnvironment;
    bool stdinIsTerminal = false;   // else a pipe that stays open and silent
    bool stderrIsTerminal = false;  // else a pipe
    int terminalColumns = 0;        // the terminal's width; 0: it does not say
    // When the terminal or stderr shows this text, Enter is typed on the terminal
    // (after `typeFirst`, e.g. a password asked for).
    std::string pressEnterAfter;
    std::string typeFirst;
    int timeoutSeconds = 30;
};

struct RunResult {
    int exitCode = -1;  // -1: killed after the time-out, or killed by a signal
    std::string out;
    std::string err;       // stderr when it is a pipe
    std::string terminal;  // what the program wrote on the terminal
    bool pressedEnter = false;
};

RunResult RunProgram(const RunOptions& options);

}  // namespace uitest
