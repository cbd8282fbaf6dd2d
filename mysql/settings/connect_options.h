#pragma once
// Turns the settings' options, in the order they were given (the environment, then
// option files, then the command line), into the connection's parameters, as
// the standard clients do: a later option wins, "_" and "-" are alike, a bare
// key is a switch turned on, "loose-" marks an option a program may not know,
// and "skip-", "disable-" and "enable-" turn switches off and on.
#include <functional>
#include <optional>
#include <string>

#include "mysql/net/session.h"

namespace mysql {

// Where an option comes from decides what an unknown key means.
enum class OptionSource {
    // A shared group ([client], [client-server], [client-mariadb]) of a file the
    // administrator named for these programs: maintenance.cnf, --defaults-file,
    // --defaults-extra-file. Other clients' options live there and are ignored.
    OwnFile,
    // A shared group of a file every client reads (/etc/my.cnf, /etc/mysql/my.cnf
    // and what they include, ~/.my.cnf). As OwnFile, except that its character set
    // is the interactive client's and is not taken (see default-character-set).
    SharedFile,
    // The program's own group ([tariffupdate], [alter]): an unknown key is an error.
    ProgramGroup,
    Environment,
    CommandLine,  // an unknown key is an error
};

struct SettingsOption {
    std::string key;                   // as written: "ssl_ca", "loose-host", "skip-ssl"
    std::optional<std::string> value;  // absent for a bare key ("ssl", "password")
    OptionSource source = OptionSource::OwnFile;
    std::string origin;                // for errors: "/etc/my.cnf line 3", "MYSQL_HOST"
};

// An option the programs pass over: a default-character-set in the shared groups
// of the system's files, which a distribution sets for the interactive client
// (utf8mb4). --print-defaults leaves it out, as the run does.
bool passedOver(const SettingsOption& option);

class ConnectOptions {
public:
    // Throws rtl::Exception naming the key and its origin for an unknown key where
    // that is an error, a TLS key the programs cannot honour, or a bad value.
    void apply(const SettingsOption& option);

    // The parameters with the TLS wishes resolved. A password asked for without a
    // value (-p, a bare "password") is read with askPassword. Throws rtl::Exception
    // when the TLS wishes contradict each other.
    ConnectParams finish(const std::function<std::string()>& askPassword) const;

    // "no-backup" in the program's own group: the program keeps no copy of a table
    // before changing it.
    bool noBackup() const { return noBackup_; }

    // Where the user name and the password finish() gives came from: an option's
    // origin ("/root/.my.cnf line 3", "command line", "MYSQL_PWD"); "the login name"
    // and "none" when nothing gave them.
    std::string userOrigin() const { return userOrigin_.empty() ? "the login name" : userOrigin_; }
    std::string passwordOrigin() const { return passwordOrigin_.empty() ? "none" : passwordOrigin_; }

private:
    void applyTlsOrOther(const std::string& key, const std::optional<std::string>& value,
                         const SettingsOption& option, bool loose);

    ConnectParams params_;
    bool askPassword_ = false;
    std::optional<SslMode> explicitMode_;  // ssl-mode, or ssl / ssl=0
    bool verifyServerCert_ = false;
    bool noBackup_ = false;
    std::string userOrigin_;
    std::string passwordOrigin_;
};

// The name the standard clients log in with when no user is set: root for root,
// else the session's login name, else the name of the effective user, else
// USER, LOGNAME or LOGIN, else "UNKNOWN_USER".
std::string loginName();

}  // namespace mysql
