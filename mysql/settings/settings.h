#pragma once
// Where the programs find their account, as the standard MySQL clients do:
//   1. the environment: MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_UNIX_PORT, MYSQL_PWD,
//      each a value only where no file and no option gives one;
//   2. option files, later ones winning: the system's /etc/my.cnf and
//      /etc/mysql/my.cnf, then maintenance.cnf (beside the executable, else in the
//      installation's etc directory), which outranks them, then the user's own
//      ~/.my.cnf; groups [client], [client-server], [client-mariadb] and the
//      program's own ([tariffupdate], [alter]);
//   3. the command line, where a port (-P) means TCP and a socket (-S) the socket,
//      the last of them and --protocol winning, as with the mariadb client.
// --no-defaults reads no file, --defaults-file=F only F, --defaults-extra-file=F
// reads F after the others, ~/.my.cnf too (the standard clients read it before
// ~/.my.cnf: a difference kept on purpose, which --print-defaults notes).
// --verbose tells of a default file passed over because it cannot be read. With no user anywhere the login name is
// sent.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mysql/net/session.h"

namespace mysql {

struct SettingsSources {
    std::string program;                   // names its own group; may be empty
    std::vector<std::string> commandLine;  // "--host=db", "--password", as ui hands them on
    std::vector<std::filesystem::path> systemFiles;       // read first, each if it exists
    std::vector<std::filesystem::path> maintenanceFiles;  // then the first one that exists
    std::vector<std::filesystem::path> userFiles;         // then these, each if it exists
    std::function<const char*(const char*)> environment;
    std::function<std::string()> askPassword;  // for -p or a bare "password" line
};

struct Settings {
    ConnectParams params;
    // Included files that failed to read, settings files that others may read
    // though they hold a password: for stderr.
    std::vector<std::string> warnings;
    bool noBackup = false;  // "no-backup" in the program's own group
    // Where the user name and the password came from, for advice on a refused
    // login: "/root/.my.cnf line 3", "command line", "MYSQL_PWD"; the user's is
    // "the login name" and the password's "none" when nothing gave one.
    std::string userFrom;
    std::string passwordFrom;
};

// Throws rtl::Exception naming the file or option at fault (see OptionFileReader
// and ConnectOptions).
Settings loadSettings(const SettingsSources& sources);

// What --print-defaults prints: the options the files give for the program's
// groups that the run takes (not a shared group's default-character-set), then
// the command line's, each password masked; then the files in the order read (an
// unreadable one marked as passed over), where that order differs from the
// standard clients', and the warnings a run gives about them.
std::string printDefaults(const SettingsSources& sources);

// This process: maintenance.cnf beside the executable or in the installation's
// etc, the system's files, ~/.my.cnf, getenv, the terminal for a password, and
// the command line given to useCommandLine.
void useCommandLine(std::string program, std::vector<std::string> options);
SettingsSources processSources();
// printDefaults of this process's sources for the program and its command line's
// connection options.
std::string printProcessDefaults(std::string program, std::vector<std::string> options);

// The directory of the running executable (/proc/self/exe, links resolved).
std::filesystem::path executableDirectory();

// loadSettings(processSources()), its warnings written to stderr, once per
// process: later calls give what the first loaded. A password is asked for once.
ConnectParams defaultSettings();
// The no-backup setting of the settings defaultSettings read (false before).
bool defaultNoBackup();
// Where the account of the settings defaultSettings read came from, for advice on a
// refused login: "user maint from /etc/maintenance.cnf line 3, password from
// /root/.my.cnf line 2"; empty before they are read.
std::string defaultAccountOrigins();
// The same for any settings.
std::string accountOrigins(const Settings& settings);

// Loads this process's settings before the program's window is made. A fault in
// them (a file, an option, the command line) is one plain line on stderr,
// "<program>: <message>", as the standard clients print theirs; its message is
// returned. Empty when the settings are sound (defaultSettings() then has them).
std::string loadProcessSettings(const std::string& program);

// For a program's --help: where its account settings come from.
extern const char* const kSettingsHelp;

}  // namespace mysql
