/*
 * Parses the program's arguments (without its name) into a CommandLine. Two tables drive it: one
 * for the connection options that are handed on as "--name=value" strings, and one for the
 * program's own flags. Parser walks the arguments once, sending each one to long-option or
 * short-cluster handling. Shortened long names are resolved against both tables. For each
 * non-empty attached password value it records the argument index and offset, so the caller can
 * overwrite it in argv. The first problem stops the walk. The resulting action ranks Invalid over
 * Help over Version over PrintDefaults, and RunJob applies when none of these is set.
 */
#include "ui/command_line.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ui {
namespace {

// How an option takes its value, as the standard clients read it: Required takes
// the rest of the argument or the next one; Optional and Boolean only what is
// attached ("-pSECRET", "--password=SECRET", "--ssl=0"), so "-p" alone asks.
enum class Takes { Nothing, Required, Optional, Boolean };

struct KnownOption {
    std::string_view name;
    char shortName;
    Takes takes;
};

// The connection options, handed on to the settings layer.
constexpr KnownOption kClientOptions[] = {
    {"host", 'h', Takes::Required},
    {"port", 'P', Takes::Required},
    {"user", 'u', Takes::Required},
    {"password", 'p', Takes::Optional},
    {"socket", 'S', Takes::Required},
    {"protocol", 0, Takes::Required},
    {"ssl", 0, Takes::Boolean},
    {"ssl-mode", 0, Takes::Required},
    {"ssl-ca", 0, Takes::Required},
    {"ssl-capath", 0, Takes::Required},
    {"ssl-cert", 0, Takes::Required},
    {"ssl-key", 0, Takes::Required},
    {"ssl-cipher", 0, Takes::Required},
    {"tls-version", 0, Takes::Required},
    {"ssl-verify-server-cert", 0, Takes::Boolean},
    {"default-character-set", 0, Takes::Required},
    {"lock-wait-timeout", 0, Takes::Required},
    {"max-allowed-packet", 0, Takes::Required},
    {"defaults-file", 0, Takes::Required},
    {"defaults-extra-file", 0, Takes::Required},
    {"no-defaults", 0, Takes::Nothing},
    {"verbose", 0, Takes::Nothing},
};

// The program's own flags, kept here.
enum class Flag { Help, Version, PrintDefaults, Json, DryRun, Undo, NoBackup };

struct KnownFlag {
    std::string_view name;
    char shortName;
    Flag flag;
};

constexpr KnownFlag kFlags[] = {
    {"help", '?', Flag::Help},          {"version", 'V', Flag::Version},
    {"print-defaults", 0, Flag::PrintDefaults}, {"json", 0, Flag::Json},
    {"dry-run", 'n', Flag::DryRun},     {"undo", 0, Flag::Undo},
    {"no-backup", 0, Flag::NoBackup},
};

// The entry of a table with this long or short name; null when there is none.
template <class Entry, std::size_t N, class Key>
const Entry* findIn(const Entry (&table)[N], Key key) {
    // if constexpr picks the comparison by key type: a char is matched against shortName, anything
    // else against the long name.
    for (const Entry& entry : table) {
        if constexpr (std::is_same_v<Key, char>) {
            if (entry.shortName == key) return &entry;
        } else {
            if (entry.name == key) return &entry;
        }
    }
    return nullptr;
}

const KnownOption* findOption(std::string_view name) { return findIn(kClientOptions, name); }
const KnownOption* findOption(char shortName) { return findIn(kClientOptions, shortName); }
const KnownFlag* findFlag(std::string_view name) { return findIn(kFlags, name); }
const KnownFlag* findFlag(char shortName) { return findIn(kFlags, shortName); }

// The long name NAME stands for, as the clients read a shortened one: itself when
// known, else the one known name it begins. Empty when there is none; the names it
// may mean, ", "-joined, when there are several.
struct LongName {
    std::string name;
    std::string ambiguous;
};

// booleansOnly serves the skip-/disable-/enable- prefixes, which may only negate Boolean options.
// An exact match wins even when longer names begin with it, so "ssl" is not ambiguous with
// "ssl-mode". "pass" gives "password"; "p" gives the ambiguous "port, password, print-defaults".
// An empty name matches nothing.
LongName resolveLongName(std::string_view name, bool booleansOnly) {
    std::vector<std::string_view> known;
    for (const KnownOption& option : kClientOptions) {
        if (!booleansOnly || option.takes == Takes::Boolean) known.push_back(option.name);
    }
    if (!booleansOnly) {
        for (const KnownFlag& flag : kFlags) known.push_back(flag.name);
    }
    std::vector<std::string_view> begun;
    for (const std::string_view candidate : known) {
        if (candidate == name) return {std::string(candidate), {}};
        if (!name.empty() && candidate.starts_with(name)) begun.push_back(candidate);
    }
    if (begun.size() == 1) return {std::string(begun.front()), {}};
    LongName result;
    for (const std::string_view candidate : begun) {
        result.ambiguous.append(result.ambiguous.empty() ? "" : ", ").append(candidate);
    }
    return result;
}

std::string quoted(std::string_view text) {
    std::string out("'");
    out.append(text).append("'");
    return out;
}

// Example: "host" with value "db" gives "--host=db"; with no value it gives "--host".
std::string clientOption(std::string_view name, const std::optional<std::string>& value) {
    std::string option("--");
    option.append(name);
    if (value) option.append("=").append(*value);
    return option;
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

    CommandLine parse() {
        while (next_ < arguments_.size() && result_.badArgument.empty()) {
            // Read and cleared before the argument is handled, so a bare password affects only the
            // argument right after it.
            const bool afterBarePassword = lastWasBarePassword_;
            lastWasBarePassword_ = false;
            const std::string& argument = arguments_[next_++];
            // "--" and "-" alone match neither branch and are reported as unknown.
            if (argument.size() > 2 && argument.starts_with("--")) {
                longOption(argument);
            } else if (argument.size() > 1 && argument[0] == '-' && argument[1] != '-') {
                shortOptions(argument);
            } else if (afterBarePassword) {
                // The argument is not quoted, because it may be the password typed after a bare
                // -p.
                fail("unknown argument after the password option (not shown: it may be the password; "
                     "give it attached, -pPASSWORD or --password=PASSWORD, or leave it out to be asked)");
            } else {
                fail("unknown argument " + quoted(argument));
            }
        }
        if (!result_.badArgument.empty()) {
            result_.action = CommandLineAction::Invalid;
        } else if (help_) {
            result_.action = CommandLineAction::Help;
        } else if (version_) {
            result_.action = CommandLineAction::Version;
        } else if (printDefaults_) {
            result_.action = CommandLineAction::PrintDefaults;
        }
        return std::move(result_);
    }

private:
    // Only the first problem is kept; parse's loop stops once it is set.
    void fail(std::string problem) {
        if (result_.badArgument.empty()) result_.badArgument = std::move(problem);
    }

    void setFlag(Flag flag) {
        switch (flag) {
            case Flag::Help: help_ = true; break;
            case Flag::Version: version_ = true; break;
            case Flag::PrintDefaults: printDefaults_ = true; break;
            case Flag::Json: result_.json = true; break;
            case Flag::DryRun: result_.dryRun = true; break;
            case Flag::Undo: result_.undo = true; break;
            case Flag::NoBackup: result_.noBackup = true; break;
        }
    }

    // The option is handed on; a password's value is remembered where it stands.
    void handOn(std::string_view name, const std::optional<std::string>& value, std::size_t argument,
                std::size_t valueOffset) {
        // "--password=" with an empty value is handed on but not recorded as a secret. Only a
        // password with no value at all marks the next argument.
        if (name == "password") {
            if (value && !value->empty()) result_.secrets.push_back({argument, valueOffset});
            lastWasBarePassword_ = !value;
        }
        result_.clientOptions.push_back(clientOption(name, value));
    }

    std::optional<std::string> nextArgument() {
        if (next_ >= arguments_.size()) return std::nullopt;
        return arguments_[next_++];
    }

    // "--name", "--name=value", "--name value", "--skip-name", "--loose-name", each
    // name as long as it stays unambiguous. A value of an unknown or ambiguous
    // option is not repeated: it may be a password.
    void longOption(const std::string& argument) {
        // next_ has already moved past this argument.
        const std::size_t index = next_ - 1;
        std::string_view body = std::string_view(argument).substr(2);
        std::optional<std::string> value;
        std::size_t valueOffset = 0;
        if (const auto equals = body.find('='); equals != std::string_view::npos) {
            value = std::string(body.substr(equals + 1));
            // The two dashes plus the position after '='. Example: "--password=abc" has equals at
            // 8 in the body, so the offset is 11, the 'a'.
            valueOffset = 2 + equals + 1;
            body = body.substr(0, equals);
        }
        std::string given(body);
        // Underscores become dashes for matching and for messages; the name handed on is always
        // the table's own.
        std::replace(given.begin(), given.end(), '_', '-');
        const bool loose = given.starts_with("loose-");
        if (loose) given.erase(0, 6);
        // Any value shows as "=..." so an unknown option's value, possibly a password, never
        // reaches the message.
        const std::string shown = quoted("--" + given + (value ? "=..." : ""));

        for (const std::string_view prefix : {"skip-", "disable-", "enable-"}) {
            if (!given.starts_with(prefix)) continue;
            // When the rest does not name a Boolean option, the argument falls through to ordinary
            // matching. "--skip-ssl" hands on "--ssl=0", and "--enable-ssl-v" hands on
            // "--ssl-verify-server-cert=1".
            const LongName negated = resolveLongName(std::string_view(given).substr(prefix.size()), true);
            if (negated.name.empty()) continue;
            if (value) return fail("option " + quoted("--" + given) + " takes no value");
            return handOn(negated.name, prefix == "enable-" ? "1" : "0", index, 0);
        }
        const LongName resolved = resolveLongName(given, false);
        if (!resolved.ambiguous.empty()) {
            return fail("ambiguous option " + shown + " (" + resolved.ambiguous + ")");
        }
        const std::string& name = resolved.name;
        if (name.empty()) {
            if (!loose) fail("unknown argument " + (value ? shown : quoted(argument)));
            return;  // a loose option nobody knows is passed over, as the clients do
        }
        if (const KnownFlag* flag = findFlag(name)) {
            if (value) return fail("option " + quoted("--" + name) + " takes no value");
            return setFlag(flag->flag);
        }
        // Never null here: the name came from one of the two tables and is not a flag.
        const KnownOption* option = findOption(name);
        if (option->takes == Takes::Nothing && value) {
            return fail("option " + quoted("--" + name) + " takes no value");
        }
        if (option->takes == Takes::Required && !value) {
            // The next argument is taken whole even when it starts with '-'; "--host db" hands on
            // "--host=db". The offset points at that next argument.
            value = nextArgument();
            if (!value) return fail("option " + quoted("--" + name) + " needs a value");
            return handOn(option->name, value, index + 1, 0);
        }
        // Optional and Boolean options without a value are handed on bare, as "--password", to be
        // asked for later.
        handOn(option->name, value, index, valueOffset);
    }

    // "-hHOST", "-h HOST", "-pSECRET", "-p", and flags together ("-n?").
    void shortOptions(const std::string& argument) {
        // Flag letters take one character each, while the first option letter takes the rest of
        // the argument as its value. So "-n?" sets two flags, "-nhdb" sets dry-run and the host
        // "db", and "-np" gives a bare password.
        for (std::size_t i = 1; i < argument.size(); ++i) {
            const char letter = argument[i];
            if (const KnownFlag* flag = findFlag(letter)) {
                setFlag(flag->flag);
                continue;
            }
            const KnownOption* option = findOption(letter);
            // Only the letters read so far: what follows may be a value.
            if (option == nullptr) return fail("unknown argument " + quoted(argument.substr(0, i + 1)));
            const std::size_t index = next_ - 1;
            std::optional<std::string> value;
            if (i + 1 < argument.size()) value = argument.substr(i + 1);
            if (option->takes == Takes::Required && !value) {
                value = nextArgument();
                if (!value) return fail("option " + quoted(std::string("-") + letter) + " needs a value");
                return handOn(option->name, value, index + 1, 0);
            }
            // For "-pSECRET", i is 1, so the secret starts at offset 2.
            return handOn(option->name, value, index, i + 1);
        }
    }

    // Held by reference: the Parser must not outlive the vector it was given.
    const std::vector<std::string>& arguments_;
    std::size_t next_ = 0;
    CommandLine result_;
    bool help_ = false;
    bool version_ = false;
    bool printDefaults_ = false;
    bool lastWasBarePassword_ = false;  // -p or --password without a value
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    return Parser(arguments).parse();
}

}  // namespace ui
