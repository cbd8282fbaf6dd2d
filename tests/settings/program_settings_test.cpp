// Both programs started as an administrator would: with an option file of their
// own (--defaults-file) naming the socket or the TLS wishes, with -h/-P/-u/-p,
// and without arguments beside a maintenance.cnf. Each case runs the program
// against the test server and checks that its job was done, or that it stopped
// before logging in with the message that names the fault.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/mysql_net/own_server.h"
#include "tests/support/console_program.h"
#include "tests/support/gbaza_fixture.h"
#include "tests/support/program_copy.h"
#include "tests/support/server_env.h"
#include "tests/support/sql_client.h"
#include "tests/support/tarifi_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::ServerAddress;
using testing_support::SqlClient;

std::string replaced(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values) {
        for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
            text.replace(at, name.size(), value);
        }
    }
    return text;
}

// The fixed databases of both programs on a server, made by the mariadb client,
// and whether each program's job shows there.
struct Jobs {
    static void prepare(const SqlClient& sql) {
        testing_support::createGbazaFixture(sql);  // gbaza and an empty baza
        testing_support::createDatabaseWithTarifi(sql, "baza", testing_support::KeyLayout::PrimaryKey,
                                                  testing_support::storyRows());
        sql.run("DROP DATABASE IF EXISTS baza1;");
    }
    static bool done(const SqlClient& sql, const std::string& program) {
        if (program == "tariffupdate") return testing_support::columnExists(sql, "baza", "y2020");
        return testing_support::columnsOf(testing_support::gbazaColumns(sql), "sbroj") == testing_support::columnsAfter("sbroj");
    }
    static void clear(const SqlClient& sql) {
        sql.run("DROP DATABASE IF EXISTS baza; DROP DATABASE IF EXISTS baza1; DROP DATABASE IF EXISTS gbaza;");
    }
};

// The program in the console, with no MySQL variables and a home without .my.cnf:
// only the files and arguments of the case count. In a session of its own it has
// no terminal to ask a password on, even when the tests run in one.
ProgramRun runIsolated(const std::string& program, const std::vector<std::string>& arguments, const fs::path& home) {
    std::vector<std::string> command{"setsid", "--wait", program};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return testing_support::runProgram(command, {{"MAINT_CONSOLE", "1"},
                                                 {"DISPLAY", ""},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"QT_QPA_PLATFORM", ""},
                                                 {"MYSQL_HOST", ""},
                                                 {"MYSQL_TCP_PORT", ""},
                                                 {"MYSQL_PWD", ""},
                                                 {"MYSQL_UNIX_PORT", ""},
                                                 {"HOME", home.string()}});
}

class ProgramSettings : public testing::Test {
protected:
    ProgramSettings() : server_(testing_support::serverFromEnvironment()), sql_(server_) {}

    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("maint-program-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Jobs::clear(sql_);
        Jobs::prepare(sql_);
    }
    void TearDown() override {
        Jobs::clear(sql_);
        fs::remove_all(dir_);
    }

    // SOCK, PORT, PWD, USER and DIR stand for the server's and the case's values.
    std::string fill(const std::string& text) const {
        return replaced(text, {{"SOCK", server_.socket},
                               {"PORT", std::to_string(server_.port)},
                               {"PWD", server_.password},
                               {"USER", testing_support::systemUser()},
                               {"DIR", dir_.string()}});
    }
    fs::path writeFile(const fs::path& file, const std::string& text) const {
        std::ofstream(file, std::ios::binary) << fill(text);
        ::chmod(file.c_str(), 0600);
        return file;
    }
    std::vector<std::string> filled(const std::vector<std::string>& arguments) const {
        std::vector<std::string> out;
        for (const auto& argument : arguments) out.push_back(fill(argument));
        return out;
    }

    ServerAddress server_;
    SqlClient sql_;
    fs::path dir_;
};

struct RunCase {
    std::string name;
    std::string program;
    std::string file;                     // DIR/my.cnf, when not empty
    std::vector<std::string> arguments;   // FILE: that file
    int exitCode;
    std::string errContains = {};         // "" when the job is done
};

class ProgramStarts : public ProgramSettings, public testing::WithParamInterface<RunCase> {};

TEST_P(ProgramStarts, LogInWithTheSettingsGiven) {
    const RunCase& c = GetParam();
    if (!c.file.empty()) writeFile(dir_ / "my.cnf", c.file);
    std::vector<std::string> arguments;
    for (const auto& argument : filled(c.arguments)) {
        arguments.push_back(replaced(argument, {{"FILE", (dir_ / "my.cnf").string()}}));
    }
    const ProgramRun run = runIsolated(testing_support::builtProgram(c.program), arguments, dir_);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err << run.out;
    if (c.errContains.empty()) {
        EXPECT_TRUE(Jobs::done(sql_, c.program)) << run.err;
    } else {
        EXPECT_NE(run.err.find(fill(c.errContains)), std::string::npos) << run.err;
        EXPECT_FALSE(Jobs::done(sql_, c.program));
    }
}

const char* const kSocketFile = "[client]\nsocket=SOCK\nuser=USER\n";
const char* const kTcpFile = "[client]\nhost=127.0.0.1\nport=PORT\npassword=PWD\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStarts,
    testing::Values(
        // The system's user over the socket needs no password (unix_socket).
        RunCase{"AlterDefaultsFileSocket", "alter", kSocketFile, {"--defaults-file=FILE"}, 0},
        RunCase{"TariffupdateDefaultsFileSocket", "tariffupdate", kSocketFile, {"--defaults-file=FILE"}, 0},
        RunCase{"AlterOwnGroup", "alter", "[client]\nsocket=/nowhere\n[alter]\nsocket=SOCK\nuser=USER\n",
                {"--defaults-file", "FILE"}, 0},
        RunCase{"TariffupdateDefaultsFileTcp", "tariffupdate", kTcpFile, {"--defaults-file=FILE"}, 0},
        RunCase{"AlterCommandLineTcp", "alter", "", {"--no-defaults", "-h", "127.0.0.1", "-PPORT", "-u", "root", "-pPWD"}, 0},
        RunCase{"TariffupdateCommandLineTcp", "tariffupdate", "",
                {"--no-defaults", "--host=127.0.0.1", "--port", "PORT", "--user=root", "--password=PWD"}, 0},
        RunCase{"TariffupdateCommandLineSocket", "tariffupdate", "",
                {"--no-defaults", "-h", "127.0.0.1", "--protocol=socket", "-SSOCK", "-uUSER"}, 0},
        RunCase{"AlterCommandLineOverTheFile", "alter", "[client]\nhost=127.0.0.1\nport=PORT\npassword=wrong\n",
                {"--defaults-file=FILE", "-pPWD"}, 0},
        RunCase{"AlterWrongPassword", "alter", "[client]\nhost=127.0.0.1\nport=PORT\npassword=wrong\n",
                {"--defaults-file=FILE"}, 1, "Access denied for user 'root'@'127.0.0.1'"},
        RunCase{"TariffupdateUnknownKeyInItsGroup", "tariffupdate",
                "[client]\nsocket=SOCK\nuser=USER\nno-auto-rehash\n[tariffupdate]\nbatch\n",
                {"--defaults-file=FILE"}, 1, "Unknown option 'batch' (DIR/my.cnf line 6)"},
        RunCase{"AlterTlsOptionItCannotHonour", "alter", "[client]\nsocket=SOCK\nuser=USER\nssl-crl=DIR/crl.pem\n",
                {"--defaults-file=FILE"}, 1, "TLS option 'ssl-crl'"},
        RunCase{"TariffupdateTlsRequiredServerWithout", "tariffupdate", kTcpFile, {"--defaults-file=FILE", "--ssl"}, 1,
                "SSL"},
        RunCase{"AlterPasswordToAskWithoutTerminal", "alter", kTcpFile, {"--defaults-file=FILE", "-p"}, 1,
                "terminal"},
        RunCase{"TariffupdateFileNamedIsMissing", "tariffupdate", "", {"--defaults-file=DIR/none.cnf"}, 1,
                "DIR/none.cnf"}),
    [](const auto& testCase) { return testCase.param.name; });

// A copy of the program in any directory reads the maintenance.cnf beside it.
TEST_F(ProgramSettings, WithoutArgumentsBothProgramsReadTheMaintenanceCnfBesideThem) {
    for (const std::string program : {"alter", "tariffupdate"}) {
        const testing_support::ProgramCopy copy(program, fill("[client]\nhost=127.0.0.1\nport=PORT\npassword=PWD\n"));
        const ProgramRun run = runIsolated(copy.path(), {}, dir_);
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
        EXPECT_TRUE(Jobs::done(sql_, program)) << program;
    }
}

// A socket in maintenance.cnf is the one used, though the system's client files
// (Debian's /etc/mysql/my.cnf names /run/mysqld/mysqld.sock in [client-server])
// name another: the program's own file outranks them.
TEST_F(ProgramSettings, TheSocketOfMaintenanceCnfWinsOverTheSystemsFiles) {
    for (const std::string program : {"alter", "tariffupdate"}) {
        const testing_support::ProgramCopy copy(program, fill("[client]\nsocket=SOCK\nuser=USER\n"));
        const ProgramRun run = runIsolated(copy.path(), {}, dir_);
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
        EXPECT_TRUE(Jobs::done(sql_, program)) << program;
    }
}

// -p without a value asks on the terminal; the line typed is the password.
TEST_F(ProgramSettings, APasswordAskedForIsTheLineTypedOnTheTerminal) {
    for (const std::string program : {"alter", "tariffupdate"}) {
        testing_support::RunOptions options;
        options.program = testing_support::builtProgram(program);
        options.arguments = filled({"--no-defaults", "-h127.0.0.1", "-PPORT", "-uroot", "-p"});
        options.setEnvironment = {{"MAINT_CONSOLE", "1"}, {"HOME", dir_.string()}};
        options.unsetEnvironment = {"DISPLAY",    "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "MYSQL_HOST",
                                    "MYSQL_TCP_PORT", "MYSQL_PWD",   "MYSQL_UNIX_PORT"};
        options.stdinIsTerminal = true;
        options.stderrIsTerminal = true;
        options.pressEnterAfter = "Enter password: ";
        options.typeFirst = server_.password;
        options.limit = std::chrono::seconds(120);
        const testing_support::ProgramRun run = testing_support::runProgram(options);
        EXPECT_TRUE(run.pressedEnter) << program << ": " << run.terminal;
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.terminal;
        EXPECT_TRUE(Jobs::done(sql_, program)) << program;
    }
}

// A signal at the password prompt gives the terminal its echo back and says only
// that the prompt was interrupted: nothing had started.
class PromptInterrupted : public testing::TestWithParam<int> {};

TEST_P(PromptInterrupted, EchoComesBackAndNothingIsSaidToHaveStarted) {
    for (const std::string program : {"alter", "tariffupdate"}) {
        testing_support::RunOptions options;
        options.program = testing_support::builtProgram(program);
        options.arguments = {"--no-defaults", "-h127.0.0.1", "-P1", "-uroot", "-p"};
        options.setEnvironment = {{"MAINT_CONSOLE", "1"}};
        options.unsetEnvironment = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "MYSQL_PWD"};
        options.stdinIsTerminal = true;
        options.terminalAsAtLogin = true;
        options.signal = GetParam();
        options.signalAfter = "Enter password: ";
        options.limit = std::chrono::seconds(120);
        const testing_support::ProgramRun run = testing_support::runProgram(options);
        EXPECT_EQ(run.exitCode, 1) << program << ": " << run.err;
        EXPECT_EQ(run.err, program + ": the password prompt was interrupted\n") << program;
        EXPECT_TRUE(run.terminalEchoesAtEnd) << program << ": the terminal was left without echo";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, PromptInterrupted, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& tested) { return std::string(sigabbrev_np(tested.param)); });

// The GRANTs an administrator is shown, in the guide's settings page, the shipped maintenance.cnf
// and both man pages, each as written, are enough for both programs' jobs: every
// privilege a run checks is among them.
TEST_F(ProgramSettings, TheAccountNeedsNoMorePrivilegesThanDocumented) {
    for (const char* document : {"docs/admin/settings.md", "packaging/maintenance.cnf", "man/tariffupdate.1", "man/alter.1"}) {
        SCOPED_TRACE(document);
        std::ifstream in(std::string(MAINT_SOURCE_DIR) + "/" + document);
        std::string grants;
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            const auto grant = line.find_first_not_of("# ");
            if (grant == std::string::npos || line.compare(grant, 6, "GRANT ") != 0 ||
                line.find(" TO 'maint'@'localhost';") == std::string::npos) {
                continue;
            }
            grants += replaced(line.substr(grant), {{"'maint'@'localhost'", "'maint_least'@'127.0.0.1'"}}) + "\n";
            ++lines;
        }
        EXPECT_EQ(lines, 3) << "one GRANT for each of baza, baza1 and gbaza:\n" << grants;
        sql_.run("DROP USER IF EXISTS 'maint_least'@'127.0.0.1';\n"
                 "CREATE USER 'maint_least'@'127.0.0.1' IDENTIFIED BY 'least-pass';\n" + grants);
        Jobs::clear(sql_);
        Jobs::prepare(sql_);
        testing_support::createDatabaseWithTarifi(sql_, "baza1", testing_support::KeyLayout::PrimaryKey,
                                                  testing_support::storyRows());
        for (const std::string program : {"alter", "tariffupdate"}) {
            const ProgramRun run = runIsolated(
                testing_support::builtProgram(program),
                filled({"--no-defaults", "-h127.0.0.1", "-PPORT", "-umaint_least", "-pleast-pass"}), dir_);
            EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err << run.out;
            EXPECT_TRUE(Jobs::done(sql_, program)) << program;
        }
        EXPECT_TRUE(testing_support::columnExists(sql_, "baza1", "y2020"));
        sql_.run("DROP USER 'maint_least'@'127.0.0.1';");
    }
}

TEST_F(ProgramSettings, PrintDefaultsShowsTheFileAndTheCommandLineAndLogsInNowhere) {
    writeFile(dir_ / "my.cnf", "[client]\nsocket=SOCK\npassword=PWD\n[alter]\nuser=other\n[mysqldump]\nquick\n");
    const ProgramRun run = runIsolated(testing_support::builtProgram("alter"),
                                       {"--defaults-file=" + (dir_ / "my.cnf").string(), "--print-defaults", "-uX"}, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, fill("alter would have been started with the following arguments:\n"
                            "--socket=SOCK --password=***** --user=other --user=X \n"
                            "Files read, later ones winning: DIR/my.cnf, then the command line.\n"));
    EXPECT_FALSE(Jobs::done(sql_, "alter"));
}

// A fault in the settings or the command line is one plain line on stderr, as the
// standard clients print theirs (no start-up error box), and the summary says the
// run stopped while reading the settings.
struct FaultCase {
    std::string name;
    std::string program;
    std::string file;  // DIR/my.cnf, named by --defaults-file
    std::vector<std::string> arguments;
    std::string line;  // all of stderr, without "<program>: " and the line break
};

class SettingsFault : public ProgramSettings, public testing::WithParamInterface<FaultCase> {};

TEST_P(SettingsFault, IsOnePlainLine) {
    const FaultCase& c = GetParam();
    std::vector<std::string> arguments;
    if (!c.file.empty()) arguments.push_back("--defaults-file=" + writeFile(dir_ / "my.cnf", c.file).string());
    for (const auto& argument : filled(c.arguments)) arguments.push_back(argument);
    const ProgramRun run = runIsolated(testing_support::builtProgram(c.program), arguments, dir_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, c.program + ": " + fill(c.line) + "\n");
    EXPECT_NE(run.out.find("stopped while reading the settings: "), std::string::npos) << run.out;
    EXPECT_FALSE(Jobs::done(sql_, c.program));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFault,
    testing::Values(
        FaultCase{"TariffupdateUnknownKeyInItsGroup", "tariffupdate", "[tariffupdate]\nbatch\n", {},
                  "Unknown option 'batch' (DIR/my.cnf line 2)"},
        FaultCase{"AlterUnknownKeyInItsGroup", "alter", "[alter]\nbatch\n", {},
                  "Unknown option 'batch' (DIR/my.cnf line 2)"},
        FaultCase{"AlterInvalidPort", "alter", "", {"--no-defaults", "--port=abc"},
                  "Invalid port 'abc' (command line)"},
        FaultCase{"TariffupdateFileNamedIsMissing", "tariffupdate", "", {"--defaults-file=DIR/none.cnf"},
                  "Could not open required defaults file: DIR/none.cnf"}),
    [](const auto& testCase) { return testCase.param.name; });

// A default settings file the user may not read (the installed maintenance.cnf is
// root's, mode 0600) is passed over silently, as the standard clients do, and the
// other sources give the settings; --verbose tells of it, --print-defaults marks
// it; one named by --defaults-file must be readable.
TEST_F(ProgramSettings, AnUnreadableDefaultFileIsPassedOverANamedOneIsNot) {
    if (::geteuid() != 0) GTEST_SKIP() << "the test runs the programs as another user";
    const ServerAddress nowhere = testing_support::unreachableServer(server_);
    for (const std::string program : {"alter", "tariffupdate"}) {
        SCOPED_TRACE(program);
        const testing_support::ProgramCopy copy(program, "[client]\nhost=never.invalid\n");
        const std::string settings = fs::path(copy.path()).parent_path() / "maintenance.cnf";
        const auto asNobody = [&](const std::vector<std::string>& arguments) {
            std::vector<std::string> command{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                             copy.path()};
            command.insert(command.end(), arguments.begin(), arguments.end());
            return runIsolated(command[0], {command.begin() + 1, command.end()}, "/nonexistent");
        };
        const std::vector<std::string> toNowhere{"--host=127.0.0.1", "--port=" + std::to_string(nowhere.port)};
        const std::string note = "Warning: cannot read '" + settings + "': Permission denied; its settings are "
                                 "passed over\n";
        for (const bool verbose : {false, true}) {
            SCOPED_TRACE(verbose ? "--verbose" : "silent");
            std::vector<std::string> arguments = toNowhere;
            if (verbose) arguments.push_back("--verbose");
            const ProgramRun passed = asNobody(arguments);
            EXPECT_EQ(passed.exitCode, 1);
            EXPECT_EQ(passed.err.rfind(note, 0) == 0, verbose) << passed.err;
            EXPECT_EQ(passed.err.find("cannot read") != std::string::npos, verbose) << passed.err;
            // The run went on to the other sources: it tried the server they name.
            EXPECT_NE(passed.err.find("Can't connect to MySQL server on '127.0.0.1'"), std::string::npos) << passed.err;
            EXPECT_EQ(passed.err.find("never.invalid"), std::string::npos) << passed.err;
        }
        const ProgramRun printed = asNobody({"--print-defaults"});
        EXPECT_NE(printed.out.find(settings + " (unreadable, passed over)"), std::string::npos) << printed.out;

        const ProgramRun named = asNobody({"--defaults-file=" + settings});
        EXPECT_EQ(named.exitCode, 1);
        EXPECT_EQ(named.err, program + ": Cannot read settings file '" + settings + "': Permission denied\n");
    }
}

// A refused login's advice names where the user and the password came from, not
// the places they might have come from, in the run and in the dry run alike.
TEST_F(ProgramSettings, ARefusedLoginNamesWhereThePasswordCameFrom) {
    struct OriginCase {
        const char* name;
        const char* maintenance;  // beside a copy of the program
        const char* home;         // ~/.my.cnf
        std::vector<std::string> arguments;
        const char* advice;       // COPY stands for the copy's maintenance.cnf
    };
    const OriginCase cases[] = {
        {"UsersFile", "[client]\nhost=127.0.0.1\nport=PORT\nuser=root\n", "[client]\npassword=wrong\n", {},
         "(user root from COPY line 4, password from DIR/.my.cnf line 2)"},
        {"MaintenanceCnf", "[client]\nhost=127.0.0.1\nport=PORT\nuser=root\npassword=wrong\n", "", {},
         "(user root from COPY line 4, password from COPY line 5)"},
        {"CommandLine", "[client]\nhost=127.0.0.1\nport=PORT\n", "[client]\npassword=PWD\n",
         {"--user=root", "--password=wrong"}, "(user root from the command line, password from the command line)"},
    };
    for (const OriginCase& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::ProgramCopy copy("tariffupdate", fill(c.maintenance));
        const std::string settings = fs::path(copy.path()).parent_path() / "maintenance.cnf";
        writeFile(dir_ / ".my.cnf", c.home);
        // The dry run, the README's first command, gives the run's advice.
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(dryRun ? "dry run" : "run");
            std::vector<std::string> arguments = c.arguments;
            if (dryRun) arguments.push_back("--dry-run");
            const ProgramRun run = runIsolated(copy.path(), arguments, dir_);
            EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
            EXPECT_NE(run.out.find("Access denied for user 'root'"), std::string::npos) << run.out;
            const std::string advice = replaced(fill(c.advice), {{"COPY", settings}});
            EXPECT_NE(run.out.find("the account's user name or password " + advice), std::string::npos)
                << advice << "\n"
                << run.out;
        }
    }
}

// --print-defaults shows what the run takes: a shared group's character set (the
// interactive client's, such as Debian's utf8mb4) is not among it.
TEST_F(ProgramSettings, PrintDefaultsLeavesOutWhatTheRunPassesOver) {
    writeFile(dir_ / "home.cnf", "[client]\ndefault-character-set=utf8mb4\nsocket=SOCK\n");
    fs::rename(dir_ / "home.cnf", dir_ / ".my.cnf");
    const ProgramRun run = runIsolated(testing_support::builtProgram("tariffupdate"),
                                       {"--print-defaults", "--default-character-set=cp1251"}, dir_);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.find("utf8mb4"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(fill("--socket=SOCK ")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("--default-character-set=cp1251 \n"), std::string::npos) << run.out;
}

// Over TLS with the certificate checked, against a server of the test's own that
// takes TCP clients over TLS only.
class TlsSettings : public ProgramSettings {
protected:
    static void SetUpTestSuite() { tlsServer_ = std::make_unique<mysql_net_test::OwnServer>("--with-tls"); }
    static void TearDownTestSuite() { tlsServer_.reset(); }

    void SetUp() override {
        ProgramSettings::SetUp();
        tlsSql_ = std::make_unique<SqlClient>(
            ServerAddress{"localhost", tlsServer_->port(), server_.password, tlsServer_->dir() + "/mysqld.sock"});
        Jobs::clear(*tlsSql_);
        Jobs::prepare(*tlsSql_);
    }
    void TearDown() override {
        Jobs::clear(*tlsSql_);
        ProgramSettings::TearDown();
    }
    // TPRT and CERTS stand for the TLS server's port and certificate directory.
    ProgramRun runWith(const std::string& program, const std::string& file) {
        writeFile(dir_ / "my.cnf",
                  replaced(file, {{"TPRT", std::to_string(tlsServer_->port())}, {"CERTS", tlsServer_->dir() + "/tls"}}));
        return runIsolated(testing_support::builtProgram(program), {"--defaults-file=" + (dir_ / "my.cnf").string()},
                           dir_);
    }

    static std::unique_ptr<mysql_net_test::OwnServer> tlsServer_;
    std::unique_ptr<SqlClient> tlsSql_;
};

std::unique_ptr<mysql_net_test::OwnServer> TlsSettings::tlsServer_;

TEST_F(TlsSettings, BothProgramsRunWithTheServersCertificateVerified) {
    for (const std::string program : {"alter", "tariffupdate"}) {
        const ProgramRun run = runWith(program,
                                       "[client]\nhost=127.0.0.1\nport=TPRT\npassword=PWD\n"
                                       "ssl-ca=CERTS/ca.pem\nssl-verify-server-cert\n");
        EXPECT_EQ(run.exitCode, 0) << program << ": " << run.err;
        EXPECT_TRUE(Jobs::done(*tlsSql_, program)) << program;
    }
}

// Over the Unix socket a TLS wish or a check asked for is honoured: TLS there
// (MariaDB offers it on the socket too) with the check, or a stop. Without any TLS
// setting the socket stays plain.
TEST_F(TlsSettings, OverTheSocketTheChecksAskedForAreMade) {
    struct SocketCase {
        const char* settings;
        bool tlsServer;
        int exitCode;
    };
    const SocketCase cases[] = {
        {"ssl-ca=CERTS/ca.pem\nssl-verify-server-cert\n", true, 0},
        {"ssl-ca=CERTS/other-ca.pem\nssl-verify-server-cert\n", true, 1},
        {"ssl-ca=CERTS/other-ca.pem\n", true, 1},
        {"", true, 0},
        {"ssl-mode=REQUIRED\n", false, 1},
        {"", false, 0},
    };
    for (const std::string program : {"alter", "tariffupdate"}) {
        for (const SocketCase& c : cases) {
            const std::string socket = c.tlsServer ? tlsServer_->dir() + "/mysqld.sock" : server_.socket;
            const ProgramRun run = runWith(program, "[client]\nhost=localhost\nsocket=" + socket + "\nuser=" +
                                                        testing_support::systemUser() + "\n" + c.settings);
            EXPECT_EQ(run.exitCode, c.exitCode) << program << " " << c.settings << ": " << run.err;
            if (c.exitCode != 0) {
                EXPECT_NE(run.err.find("SSL"), std::string::npos) << program << " " << c.settings << ": " << run.err;
            }
            Jobs::clear(*tlsSql_);
            Jobs::prepare(*tlsSql_);
            Jobs::clear(sql_);
            Jobs::prepare(sql_);
        }
    }
}

TEST_F(TlsSettings, AnotherAuthorityOrNoTlsStopsBeforeAnyChange) {
    for (const std::string program : {"alter", "tariffupdate"}) {
        const ProgramRun wrongCa =
            runWith(program, "[client]\nhost=127.0.0.1\nport=TPRT\npassword=PWD\nssl-ca=CERTS/other-ca.pem\n");
        EXPECT_EQ(wrongCa.exitCode, 1) << program;
        EXPECT_NE(wrongCa.err.find("SSL"), std::string::npos) << wrongCa.err;
        const ProgramRun clear = runWith(program, "[client]\nhost=127.0.0.1\nport=TPRT\npassword=PWD\nskip-ssl\n");
        EXPECT_EQ(clear.exitCode, 1) << program;
        EXPECT_FALSE(Jobs::done(*tlsSql_, program)) << program;
    }
}

}  // namespace
