// The settings as the standard clients take them: the order of the files (the
// program's own outranking the system's, the user's outranking it), the transport a
// command line's port or socket chooses, the login name when no user is set, where
// the account came from, and --print-defaults telling the order and the warnings.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "mysql/settings/connect_options.h"
#include "mysql/settings/settings.h"
#include "tests/mysql/settings_fixture.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using settings_test::Settings;

// --print-defaults warns as a run does, in the run's words.
TEST_F(Settings, PrintDefaultsGivesTheWarningsOfARun) {
    struct WarningCase {
        const char* name;
        const char* maintenance;
        mode_t mode;
        const char* system;
        std::vector<std::string> warnings;  // DIR stands for the test's directory
    };
    const WarningCase cases[] = {
        {"None", "[client]\npassword=p\n", 0600, "[client]\n", {}},
        {"ReadablePassword", "[client]\npassword=p\n", 0644, "[client]\n",
         {"Settings file 'DIR/maintenance.cnf' holds a password and may be read by group or others (chmod 600)"}},
        {"IncludedFilePassedOver", "[client]\n", 0600, "[client]\n!include DIR/writable.cnf\n",
         {"Settings file 'DIR/writable.cnf' may be written by group or others; refusing to use it (chmod 600)"}},
    };
    write("writable.cnf", "[client]\nhost=elsewhere\n", 0666);
    for (const WarningCase& c : cases) {
        write("maintenance.cnf", c.maintenance, c.mode);
        std::string system = c.system;
        if (const auto at = system.find("DIR"); at != std::string::npos) system.replace(at, 3, dir_.string());
        write("system.cnf", system);
        const auto run = load().warnings;
        std::vector<std::string> expected;
        for (std::string warning : c.warnings) {
            warning.replace(warning.find("DIR"), 3, dir_.string());
            expected.push_back(warning);
        }
        EXPECT_EQ(run, expected) << c.name;
        std::string printedWarnings;
        const std::string printed = mysql::printDefaults(sources_);
        for (auto at = printed.find("Warning: "); at != std::string::npos; at = printed.find("Warning: ", at + 1)) {
            printedWarnings += printed.substr(at, printed.find('\n', at) + 1 - at);
        }
        std::string wanted;
        for (const auto& warning : expected) wanted += "Warning: " + warning + "\n";
        EXPECT_EQ(printedWarnings, wanted) << c.name;
    }
}

// The program's own file outranks the system's client files: Debian's
// /etc/mysql/my.cnf names the socket in [client-server], and a socket in
// maintenance.cnf must still be the one used. The user's own file comes after it.
TEST_F(Settings, TheProgramsFileOutranksTheSystemsAndTheUsersOutranksIt) {
    struct SocketCase {
        const char* name;
        const char* maintenance;
        const char* home;
        const char* socket;
    };
    const SocketCase cases[] = {
        {"SystemAlone", "", "", "/run/mysqld/mysqld.sock"},
        {"MaintenanceCnfOverDebians", "[client]\nsocket=/run/other/mysqld.sock\n", "", "/run/other/mysqld.sock"},
        {"ProgramsGroupOverDebians", "[tariffupdate]\nsocket=/run/own/mysqld.sock\n", "", "/run/own/mysqld.sock"},
        {"UsersFileOverMaintenanceCnf", "[client]\nsocket=/run/other/mysqld.sock\n",
         "[client]\nsocket=/home/me/mysqld.sock\n", "/home/me/mysqld.sock"},
    };
    fs::create_directories(dir_ / "conf.d");
    write("conf.d/50-client.cnf", "[client]\ndefault-character-set = utf8mb4\n");
    // Debian's my.cnf as MariaDB's package ships it.
    write("system.cnf", "[client-server]\n# Port or socket location where to connect\n# port = 3306\n"
                        "socket = /run/mysqld/mysqld.sock\n\n!includedir " + (dir_ / "conf.d").string() + "/\n");
    for (const SocketCase& c : cases) {
        write("maintenance.cnf", c.maintenance);
        write("home.cnf", c.home);
        EXPECT_EQ(load().params.socketPath, c.socket) << c.name;
    }
}

TEST(ProcessSettings, ReadTheSystemsFilesThenMaintenanceCnfThenTheUsers) {
    const mysql::SettingsSources sources = mysql::processSources();
    EXPECT_EQ(sources.systemFiles, (std::vector<fs::path>{"/etc/my.cnf", "/etc/mysql/my.cnf"}));
    ASSERT_FALSE(sources.maintenanceFiles.empty());
    EXPECT_EQ(sources.maintenanceFiles.front(), mysql::executableDirectory() / "maintenance.cnf");
    if (const char* home = std::getenv("HOME"); home && *home) {
        EXPECT_EQ(sources.userFiles, std::vector<fs::path>{fs::path(home) / ".my.cnf"});
    }
}

// As the mariadb client takes them: a port on the command line means TCP, a
// socket there the socket, and the last of them and --protocol wins; a port from a
// file or the environment leaves the choice to the host.
TEST_F(Settings, ThePortOrSocketOfTheCommandLineChoosesTheTransport) {
    using mysql::Protocol;
    struct TransportCase {
        const char* name;
        const char* file;
        std::map<std::string, std::string> environment;
        std::vector<std::string> commandLine;
        Protocol protocol;
    };
    const TransportCase cases[] = {
        {"Nothing", "", {}, {}, Protocol::Auto},
        {"PortAlone", "", {}, {"--port=3307"}, Protocol::Tcp},
        {"LocalhostThenPort", "", {}, {"--host=localhost", "--port=3307"}, Protocol::Tcp},
        {"PortThenLocalhost", "", {}, {"--port=3307", "--host=localhost"}, Protocol::Tcp},
        {"PortWithASocketInAFile", "[client]\nsocket=/run/a.sock\n", {}, {"--port=3307"}, Protocol::Tcp},
        {"PortWithProtocolSocketInAFile", "[client]\nprotocol=socket\n", {}, {"--port=3307"}, Protocol::Tcp},
        {"PortInAFile", "[client]\nport=3307\n", {}, {}, Protocol::Auto},
        {"PortInTheEnvironment", "", {{"MYSQL_TCP_PORT", "3307"}}, {}, Protocol::Auto},
        {"SocketAfterPort", "", {}, {"--port=3307", "--socket=/run/a.sock"}, Protocol::Socket},
        {"PortAfterSocket", "", {}, {"--socket=/run/a.sock", "--port=3307"}, Protocol::Tcp},
        {"ProtocolAfterPort", "", {}, {"--port=3307", "--protocol=socket"}, Protocol::Socket},
        {"PortAfterProtocol", "", {}, {"--protocol=socket", "--port=3307"}, Protocol::Tcp},
    };
    for (const TransportCase& c : cases) {
        write("maintenance.cnf", c.file);
        environment_ = c.environment;
        sources_.commandLine = c.commandLine;
        EXPECT_EQ(load().params.protocol, c.protocol) << c.name;
    }
}

// With no user set anywhere the login name is sent, as the clients send it; root's
// is root. A child process takes another user's identity to show it.
TEST_F(Settings, NoUserMeansTheLoginName) {
    EXPECT_EQ(load().params.user, ::geteuid() == 0 ? "root" : mysql::loginName());
    write("maintenance.cnf", "[client]\nuser=\n");
    EXPECT_EQ(load().params.user, mysql::loginName());
    if (::geteuid() != 0) GTEST_SKIP() << "only root can take another user's identity";
    fs::remove(dir_ / "maintenance.cnf");
    ::chmod(dir_.c_str(), 0755);
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    const testing_support::ForkedRun child = testing_support::runForked([&] {
        // getlogin() names the login of a controlling terminal; the test must not
        // depend on one, so the child has none.
        ::setsid();
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        // The clients ask getlogin() first, which also follows the audit login id
        // of the session (/proc/self/loginuid) where the system keeps one.
        const char* login = ::getlogin();
        return load().params.user + "\n" + (login != nullptr ? login : nobody->pw_name);
    });
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    const std::string& user = child.text;
    const auto lineEnd = user.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << user;
    EXPECT_EQ(user.substr(0, lineEnd), user.substr(lineEnd + 1));
}

// A refused login's advice names where the user and the password came from.
TEST_F(Settings, TellsWhereTheAccountCameFrom) {
    struct OriginCase {
        const char* name;
        const char* maintenance;
        const char* home;
        std::map<std::string, std::string> environment;
        std::vector<std::string> commandLine;
        const char* origins;  // DIR stands for the test's directory
    };
    const OriginCase cases[] = {
        {"Nothing", "", "", {}, {}, "user USER from the login name, no password set anywhere"},
        {"MaintenanceCnf", "[client]\nuser=maint\npassword=x\n", "", {}, {},
         "user maint from DIR/maintenance.cnf line 2, password from DIR/maintenance.cnf line 3"},
        {"PasswordFromTheUsersFile", "[client]\nuser=maint\n", "\n[client]\npassword=y\n", {}, {},
         "user maint from DIR/maintenance.cnf line 2, password from DIR/home.cnf line 3"},
        {"Environment", "", "", {{"MYSQL_PWD", "z"}}, {}, "user USER from the login name, password from MYSQL_PWD"},
        {"CommandLine", "[client]\npassword=x\n", "", {}, {"--user=c", "--password=w"},
         "user c from the command line, password from the command line"},
    };
    for (const OriginCase& c : cases) {
        write("maintenance.cnf", c.maintenance);
        write("home.cnf", c.home);
        environment_ = c.environment;
        sources_.commandLine = c.commandLine;
        std::string expected = c.origins;
        for (auto at = expected.find("DIR"); at != std::string::npos; at = expected.find("DIR")) {
            expected.replace(at, 3, dir_.string());
        }
        if (const auto at = expected.find("USER"); at != std::string::npos) expected.replace(at, 4, mysql::loginName());
        EXPECT_EQ(mysql::accountOrigins(load()), expected) << c.name;
    }
}

}  // namespace
