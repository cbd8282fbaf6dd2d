#pragma once
// Passwords given on the command line leave the process's argument strings as soon
// as they are read, as with the standard clients: ps and /proc/PID/cmdline show
// "-px xxxxx" instead. A start again on the console (the desktop could not open)
// takes the arguments as they were given from memory and hands them to the new
// process through an unnamed file, never through its command line.
#include <string>
#include <vector>

#include "ui/command_line.h"

namespace ui {

struct GivenArguments {
    std::vector<std::string> arguments;  // without the program's name
    bool fromArgv = true;                // false: handed over by a restart
};

// The arguments handed over by a restart on the console, else argv's. Kept for a
// later restart.
GivenArguments ProgramArguments(int argc, char** argv);

// Overwrites each password the command line gave in argv: its first character
// becomes "x", the rest "x" after a string end.
void HideSecrets(int argc, char** argv, const CommandLine& commandLine);

// Zeroes the kept arguments once the presentation has started: no restart follows.
void ForgetKeptArguments();

// Starts the program again with MAINT_CONSOLE=1 and the arguments kept by
// ProgramArguments; argv shows them as /proc/self/cmdline does. Returns only when
// that cannot be done.
void RestartOnConsole();

}  // namespace ui
