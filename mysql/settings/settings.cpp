/*
 * Gathers the connection's settings from the environment, the option files and the command line,
 * then turns them into connection parameters. processSources fills SettingsSources from the
 * process: the command line stored by useCommandLine, the file paths, getenv and a prompt that
 * asks once. readFiles reads each file with an OptionFileReader and tags every option with its
 * source. loadSettings applies the environment, then the file options, then the command line to
 * one ConnectOptions, so a later value wins, and calls finish. defaultSettings caches that result
 * for the whole process and fills the values defaultNoBackup and defaultAccountOrigins return,
 * which stay false and empty until it has run.
 */
#include "mysql/settings/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

#include "mysql/settings/connect_options.h"
#include "mysql/settings/option_file.h"
#include "mysql/settings/password_prompt.h"
#include "rtl/ascii_case.h"
#include "rtl/exception.h"
#include "rtl/secret.h"

namespace mysql {

#ifndef MAINT_SYSCONFDIR
// Defined here when the build gives none, so the #ifdef in processSources always holds and a
// second maintenance.cnf path is always looked for.
#define MAINT_SYSCONFDIR "/usr/local/etc"
#endif

// MAINT_SYSCONFDIR is spliced into the literal, so the text names the directory the build chose.
const char* const kSettingsHelp =
    "Settings, later ones winning:\n"
    "  1. the environment: MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_UNIX_PORT, MYSQL_PWD,\n"
    "     each used only where no option file and no option gives the value;\n"
    "  2. option files: the system's /etc/my.cnf and /etc/mysql/my.cnf; then\n"
    "     maintenance.cnf beside the program, or when there is none\n"
    "     " MAINT_SYSCONFDIR "/maintenance.cnf, which outranks the system's files; then\n"
    "     your own ~/.my.cnf, which outranks it; then --defaults-extra-file, which\n"
    "     outranks ~/.my.cnf (the mariadb client reads it before ~/.my.cnf). Groups\n"
    "     [client], [client-server], [client-mariadb] and the program's own\n"
    "     ([tariffupdate] or [alter], where an unknown key is an error);\n"
    "  3. the command line. As with the mariadb client, a port given here (-P)\n"
    "     means TCP, even to localhost, and a socket (-S) the socket; the last of\n"
    "     -P, -S and --protocol wins. A port in a file keeps the socket for localhost.\n"
    "With no user set anywhere the login name is sent (root for root).\n"
    "--print-defaults shows what the files give, the files in the order read and\n"
    "the warnings a run gives about them.\n"
    "A settings file is refused when group or others may write it or a directory\n"
    "above it (a sticky one such as /tmp aside), when it, a link leading to it or\n"
    "such a directory belongs to another user than you or root, or when it is over\n"
    "1 MiB. A file named on the command line may be a pipe (/dev/stdin, /dev/fd/N).\n"
    "Unless maintenance.cnf, a file named on the command line, the program's\n"
    "group or the command line names a character set, tariffupdate chooses one for\n"
    "its text from tarifi.opis and alter keeps the server's default (the shared\n"
    "groups of the system's files are the interactive client's). The account needs\n"
    "SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, ALTER and LOCK TABLES on baza,\n"
    "baza1 and gbaza; the system's root on Debian logs in over the socket with no\n"
    "password.\n";

namespace {

namespace fs = std::filesystem;

const char* const kMaintenanceFileName = "maintenance.cnf";

// Which files the command line asks for; these options are not the connection's.
struct FileChoice {
    // From --no-defaults; readFiles checks it first, so it beats --defaults-file and
    // --defaults-extra-file wherever they stand.
    bool none = false;
    // From --defaults-file; a later occurrence replaces an earlier one, as fileChoice keeps the
    // last value.
    std::optional<fs::path> only;
    std::optional<fs::path> extra;
    bool verbose = false;  // tells of default files passed over
};

// Only the "--name=value" form matches: "--defaults-file" alone or followed by a separate argument
// gives nullopt, while "--defaults-file=" gives an empty string.
std::optional<std::string> valueOf(const std::string& argument, std::string_view name) {
    const std::string prefix = "--" + std::string(name) + "=";
    if (!argument.starts_with(prefix)) return std::nullopt;
    return argument.substr(prefix.size());
}

// Arguments that choose files are kept out of ConnectOptions and out of the printed arguments.
bool isFileChoice(const std::string& argument) {
    return argument == "--no-defaults" || argument == "--verbose" || valueOf(argument, "defaults-file") ||
           valueOf(argument, "defaults-extra-file");
}

// Spelling must match exactly: no case folding and no "_" for "-", unlike the connection's keys.
FileChoice fileChoice(const std::vector<std::string>& commandLine) {
    FileChoice choice;
    for (const auto& argument : commandLine) {
        if (argument == "--no-defaults") choice.none = true;
        if (argument == "--verbose") choice.verbose = true;
        if (auto file = valueOf(argument, "defaults-file")) choice.only = *file;
        if (auto file = valueOf(argument, "defaults-extra-file")) choice.extra = *file;
    }
    return choice;
}

// options and printed grow together, one entry each per line read, so printDefaults can pair them
// by index.
struct FileOptions {
    std::vector<SettingsOption> options;
    std::vector<std::string> printed;  // "--key=value" as read
    std::vector<std::string> warnings;
    std::vector<std::string> order;    // each file looked for, "(none)" after a missing one
    std::vector<std::string> notes;    // where the order differs from the standard clients'
};

const char* const kExtraFileNote =
    "Note: the file of --defaults-extra-file is read after ~/.my.cnf and outranks it "
    "(the mariadb client reads it before ~/.my.cnf)";

// Reads one file (with what it includes) into the options, in the order read.
void readInto(FileOptions& into, const SettingsSources& sources, const fs::path& file, bool required,
              OptionSource sharedSource, bool verbose = false) {
    OptionFileReader reader({"client", "client-server", "client-mariadb", sources.program});
    std::error_code error;
    // A file that does not exist, or whose existence check fails, is listed with " (none)" unless
    // required; a required missing one makes read throw instead.
    into.order.push_back(file.string() + (fs::exists(file, error) || required ? "" : " (none)"));
    reader.read(file, required);
    // A default file this user may not read is passed over silently, as the
    // standard clients do (an operator meets root's /etc/maintenance.cnf on every
    // run); --verbose and --print-defaults tell of it.
    for (const auto& unreadable : reader.unreadable()) {
        // The reader notes only the top-level file as unreadable, so this rewrites the entry just
        // pushed for it.
        into.order.back() = file.string() + " (unreadable, passed over)";
        if (verbose) into.warnings.push_back(unreadable + "; its settings are passed over");
    }
    for (const auto& line : reader.lines()) {
        // Lines of the program's own group are tagged ProgramGroup, where an unknown key is an
        // error; an empty program name never matches.
        const bool own = !sources.program.empty() && rtl::equalsIgnoringCase(line.group, sources.program);
        into.options.push_back({.key = line.key,
                                .value = line.value,
                                .source = own ? OptionSource::ProgramGroup : sharedSource,
                                .origin = line.file.string() + " line " + std::to_string(line.line)});
        into.printed.push_back(line.argument());
    }
    into.warnings.insert(into.warnings.end(), reader.warnings().begin(), reader.warnings().end());
}

FileOptions readFiles(const SettingsSources& sources) {
    FileOptions files;
    const FileChoice choice = fileChoice(sources.commandLine);
    if (choice.none) return files;
    if (choice.only) {
        // --defaults-file replaces every default file and makes --defaults-extra-file moot; it
        // must exist.
        readInto(files, sources, *choice.only, true, OptionSource::OwnFile);
        return files;
    }
    // The system's files serve every client; the program's own file, written for
    // these programs, outranks them. The user's own file comes after it, as the
    // standard clients read it after the system's and an extra file: its owner
    // alone writes it, for the accounts they use.
    for (const auto& file : sources.systemFiles) {
        readInto(files, sources, file, false, OptionSource::SharedFile, choice.verbose);
    }
    // The first maintenance.cnf found; one this user may not read is passed over
    // with a note, and the other sources give the account.
    const auto found = std::find_if(sources.maintenanceFiles.begin(), sources.maintenanceFiles.end(),
                                    [](const fs::path& file) { return fs::exists(file); });
    // The search stops at the first path that exists, even if it cannot be opened; the reader then
    // passes it over.
    if (found != sources.maintenanceFiles.end()) {
        readInto(files, sources, *found, false, OptionSource::OwnFile, choice.verbose);
    } else {
        // When none exists, every path looked for is listed with " (none)".
        for (const auto& file : sources.maintenanceFiles) files.order.push_back(file.string() + " (none)");
    }
    for (const auto& file : sources.userFiles) {
        readInto(files, sources, file, false, OptionSource::SharedFile, choice.verbose);
    }
    // Kept apart from the standard clients on purpose: they read an extra file
    // before ~/.my.cnf. A file named for this run (the Ansible role's, a
    // script's) is meant to be the one that counts, whatever the user's own says.
    if (choice.extra) {
        // Required, so a missing extra file throws rather than being passed over.
        readInto(files, sources, *choice.extra, true, OptionSource::OwnFile);
        if (!sources.userFiles.empty()) files.notes.push_back(kExtraFileNote);
    }
    return files;
}

void applyEnvironment(ConnectOptions& options, const SettingsSources& sources) {
    // Applied before the files and the command line, so any of them overrides these values.
    // MYSQL_PWD set but empty is still applied; the other variables are ignored when empty.
    if (!sources.environment) return;
    const auto set = [&](const char* variable, const char* key, bool emptyCounts) {
        const char* value = sources.environment(variable);
        if (value == nullptr || (*value == '\0' && !emptyCounts)) return;
        options.apply({.key = key, .value = value, .source = OptionSource::Environment, .origin = variable});
    };
    set("MYSQL_HOST", "host", false);
    set("MYSQL_TCP_PORT", "port", false);
    set("MYSQL_UNIX_PORT", "socket", false);
    set("MYSQL_PWD", "password", true);
}

// Only a leading "--" is stripped and the value starts after the first "=": "--password=a=b" gives
// key "password" and value "a=b", while "-P3307" keeps its dash in the key and has no value.
SettingsOption commandLineOption(const std::string& argument) {
    std::string_view body = std::string_view(argument).substr(argument.starts_with("--") ? 2 : 0);
    SettingsOption option{.key = {}, .value = std::nullopt, .source = OptionSource::CommandLine,
                          .origin = "command line"};
    if (const auto equals = body.find('='); equals != std::string_view::npos) {
        option.value = std::string(body.substr(equals + 1));
        body = body.substr(0, equals);
    }
    option.key = body;
    return option;
}

// The key is compared lowercased with "_" read as "-", so "--Loose_Password=x" prints as
// "--Loose_Password=*****"; a bare "--password" carries no value and is printed unchanged.
std::string masked(const std::string& argument) {
    std::string key = argument.substr(0, argument.find('='));
    std::string normal = rtl::lowerAscii(key);
    std::replace(normal.begin(), normal.end(), '_', '-');
    if ((normal == "--password" || normal == "--loose-password") && key.size() < argument.size()) {
        return key + "=*****";
    }
    return argument;
}

}  // namespace

Settings loadSettings(const SettingsSources& sources) {
    FileOptions files = readFiles(sources);
    ConnectOptions options;
    // As the standard clients take it: the environment fills in only what no
    // option file and no option gives.
    applyEnvironment(options, sources);
    for (const auto& option : files.options) options.apply(option);
    for (const auto& argument : sources.commandLine) {
        if (!isFileChoice(argument)) options.apply(commandLineOption(argument));
    }
    // Used only when the sources give no prompt; finish calls it only when a password must be
    // asked for.
    const auto noPrompt = []() -> std::string {
        throw rtl::Exception("A password is to be asked for, but there is no way to ask");
    };
    Settings settings{options.finish(sources.askPassword ? sources.askPassword : noPrompt), std::move(files.warnings),
                      options.noBackup(), options.userOrigin(), options.passwordOrigin()};
    // Called only when the loaded parameters hold a non-empty password.
    if (!settings.params.password.empty()) rtl::holdingSecret();
    return settings;
}

std::string printDefaults(const SettingsSources& sources) {
    const FileOptions files = readFiles(sources);
    std::string text = sources.program + " would have been started with the following arguments:\n";
    for (std::size_t i = 0; i < files.printed.size(); ++i) {
        // passedOver is checked on the option at the same index, which is why FileOptions keeps
        // both vectors in step.
        if (!passedOver(files.options[i])) text.append(masked(files.printed[i])).append(" ");
    }
    for (const auto& argument : sources.commandLine) {
        if (!isFileChoice(argument)) text.append(masked(argument)).append(" ");
    }
    text.append("\n");
    // Empty only when nothing was looked for, as with --no-defaults.
    if (files.order.empty()) {
        text.append("Files read: none; then the command line.\n");
    } else {
        text.append("Files read, later ones winning:");
        for (const auto& file : files.order) text.append(" ").append(file).append(",");
        text.append(" then the command line.\n");
    }
    for (const auto& note : files.notes) text.append(note).append("\n");
    for (const auto& warning : files.warnings) text.append("Warning: ").append(warning).append("\n");
    return text;
}

namespace {

struct ProcessCommandLine {
    std::string program;
    std::vector<std::string> options;
};

// A function-local static, built on first use, so useCommandLine works whenever it is called.
ProcessCommandLine& processCommandLine() {
    static ProcessCommandLine commandLine;
    return commandLine;
}

// Asked once: both of alter's connections, and any later login, use the answer.
std::string askedPasswordOnce() {
    // A thrown prompt leaves answer unset, so the next call asks again; an empty answer is kept
    // and not asked for twice.
    static std::optional<std::string> answer;
    if (!answer) answer = askPasswordOnTerminal("Enter password: ");
    return *answer;
}

}  // namespace

void useCommandLine(std::string program, std::vector<std::string> options) {
    processCommandLine() = {std::move(program), std::move(options)};
}

// Reads what useCommandLine stored, empty if it was never called. An unset or empty HOME means no
// ~/.my.cnf is looked for.
SettingsSources processSources() {
    SettingsSources sources;
    sources.program = processCommandLine().program;
    sources.commandLine = processCommandLine().options;
    sources.systemFiles = {"/etc/my.cnf", "/etc/mysql/my.cnf"};
    sources.maintenanceFiles.push_back(executableDirectory() / kMaintenanceFileName);
#ifdef MAINT_SYSCONFDIR
    sources.maintenanceFiles.push_back(fs::path(MAINT_SYSCONFDIR) / kMaintenanceFileName);
#endif
    if (const char* home = std::getenv("HOME"); home && *home) {
        sources.userFiles.push_back(fs::path(home) / ".my.cnf");
    }
    sources.environment = [](const char* name) -> const char* { return std::getenv(name); };
    sources.askPassword = askedPasswordOnce;
    return sources;
}

// Uses the given program and options instead of the stored ones; the rest comes from
// processSources.
std::string printProcessDefaults(std::string program, std::vector<std::string> options) {
    SettingsSources sources = processSources();
    sources.program = std::move(program);
    sources.commandLine = std::move(options);
    return printDefaults(sources);
}

// /proc/self/exe resolves to the real binary, so maintenance.cnf is looked for beside it, not
// beside a link that started it.
std::filesystem::path executableDirectory() {
    return std::filesystem::canonical("/proc/self/exe").parent_path();
}

namespace {
// Written only by defaultSettings; false and empty before it has run.
bool processNoBackup = false;
std::string processAccountOrigins;
}  // namespace

bool defaultNoBackup() { return processNoBackup; }

std::string defaultAccountOrigins() { return processAccountOrigins; }

// Origins starting with "command line" gain "the ". For example, a user taken from the login name
// and no password give "user root from the login name, no password set anywhere".
std::string accountOrigins(const Settings& settings) {
    const auto source = [](const std::string& origin) {
        return origin.starts_with("command line") ? "the " + origin : origin;
    };
    return "user " + settings.params.user + " from " + source(settings.userFrom) + ", " +
           (settings.passwordFrom == "none" ? std::string("no password set anywhere")
                                            : "password from " + source(settings.passwordFrom));
}

// Loaded once per process: a throw leaves loaded empty, so the next call reads everything again.
// The file warnings go to standard error only on the first successful load, and each call returns
// a copy.
ConnectParams defaultSettings() {
    static std::optional<ConnectParams> loaded;
    if (!loaded) {
        Settings settings = loadSettings(processSources());
        processNoBackup = settings.noBackup;
        processAccountOrigins = accountOrigins(settings);
        for (const auto& warning : settings.warnings) std::fprintf(stderr, "Warning: %s\n", warning.c_str());
        loaded = std::move(settings.params);
    }
    return *loaded;
}

// Returns an empty string on success, or the message it has already printed as "program: message";
// only rtl::Exception is caught.
std::string loadProcessSettings(const std::string& program) {
    try {
        defaultSettings();
        return {};
    } catch (const rtl::Exception& error) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), error.message().c_str());
        return error.message();
    }
}

}  // namespace mysql
