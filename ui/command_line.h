#pragma once
// The programs do their job with no arguments. --help and --version describe the
// program without touching any database. The standard MySQL clients' connection
// options (-h, -P, -u, -p, -S, --protocol, the TLS options, the option-file
// options) are accepted in their forms and handed on, unread, to whoever logs in;
// anything else is a usage error. A long name may be shortened as long as it
// stays unambiguous (--pass=X), as with the clients. A usage error never repeats
// what may be a password: the value of an unknown option, the argument after a
// bare -p or --password.
#include <cstddef>
#include <string>
#include <vector>

namespace ui {

struct ProgramInfo;

enum class CommandLineAction { RunJob, Help, Version, PrintDefaults, Invalid };

struct CommandLine {
    CommandLineAction action = CommandLineAction::RunJob;
    std::string badArgument;  // Invalid: the argument at fault and why
    bool json = false;        // --json
    bool dryRun = false;      // -n, --dry-run
    bool undo = false;        // --undo: take back the last change, as the copies kept say it
    bool noBackup = false;    // --no-backup: keep no copy before changing a table
    // The connection options in the order given, each as "--name=value", or as
    // "--name" for a flag or a --password to be asked for. Long names use "-" for
    // "_"; -hX reads "--host=X", --skip-ssl and --disable-ssl read "--ssl=0",
    // --enable-ssl "--ssl=1".
    std::vector<std::string> clientOptions;
    // Where the passwords given on the command line stand: arguments[argument],
    // from offset to its end. The program overwrites them there at once.
    struct SecretPlace {
        std::size_t argument;
        std::size_t offset;
    };
    std::vector<SecretPlace> secrets;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string HelpText(const ProgramInfo& info);
std::string VersionText(const ProgramInfo& info);
std::string UsageText(const ProgramInfo& info, const std::string& badArgument);

}  // namespace ui
