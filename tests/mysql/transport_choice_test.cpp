// Which server the settings reach, against two real servers, side by side with the
// mariadb client given the same file and command line: the shared test server,
// whose socket the file names, and one of the test's own, whose port the command
// line names. A port given on the command line means TCP. With no user set, the
// login name goes to the server, as the client sends it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "mysql/net/errors.h"
#include "mysql/net/session.h"
#include "mysql/settings/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/own_server.h"
#include "tests/support/program_run.h"
#include "tests/support/server_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ServerAddress;

// The second server, started once for every case and stopped at the end.
class TransportChoice : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ownDir() = testing::TempDir() + "maint-transport-" + std::to_string(::getpid());
        testing_support::testdb("start '" + ownDir() + "'");
    }
    static void TearDownTestSuite() {
        testing_support::testdb("stop '" + ownDir() + "'");
        fs::remove_all(ownDir());
    }
    static std::string& ownDir() {
        static std::string dir;
        return dir;
    }

    void SetUp() override {
        shared_ = testing_support::serverFromEnvironment();
        own_ = testing_support::serverIn(ownDir());
        ASSERT_FALSE(shared_.socket.empty()) << "MAINT_TESTDB_SOCKET names the shared server's socket";
        dir_ = fs::temp_directory_path() / ("maint-transport-files-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        file_ = dir_ / "settings.cnf";
    }
    void TearDown() override { fs::remove_all(dir_); }

    void writeSettings(const std::string& text) const {
        std::ofstream(file_) << text;
        ::chmod(file_.c_str(), 0600);
    }

    // The port of the server our settings reach.
    std::string portReached(const std::vector<std::string>& commandLine) const {
        mysql::SettingsSources sources;
        sources.program = "tariffupdate";
        sources.commandLine = {"--defaults-file=" + file_.string()};
        sources.commandLine.insert(sources.commandLine.end(), commandLine.begin(), commandLine.end());
        const auto session = mysql::Session::open(mysql::loadSettings(sources).params);
        return session->query("SELECT @@port").rows.at(0).at(0).value_or("NULL");
    }

    // The port of the server the mariadb client reaches with the same settings.
    std::string clientPortReached(const std::vector<std::string>& commandLine) const {
        std::vector<std::string> command{"mariadb", "--defaults-file=" + file_.string()};
        command.insert(command.end(), commandLine.begin(), commandLine.end());
        command.insert(command.end(), {"-N", "-B", "-e", "SELECT @@port"});
        const auto run = testing_support::runProgram(
            command, {{"MYSQL_HOST", ""}, {"MYSQL_TCP_PORT", ""}, {"MYSQL_PWD", ""}, {"MYSQL_UNIX_PORT", ""}});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string port = run.out;
        while (!port.empty() && (port.back() == '\n' || port.back() == '\r')) port.pop_back();
        return port;
    }

    ServerAddress shared_;
    ServerAddress own_;
    fs::path dir_;
    fs::path file_;
};

TEST_F(TransportChoice, AsTheMariadbClientChoosesIt) {
    struct Case {
        const char* name;
        const char* file;  // SOCKET and OWNPORT stand for the shared server's socket, the own server's port
        std::vector<std::string> commandLine;
        bool reachesOwn;
    };
    const Case cases[] = {
        {"PortAlone", "", {"-P", "OWNPORT"}, true},
        {"LocalhostAndPort", "", {"--host=localhost", "--port=OWNPORT"}, true},
        {"PortThenSocket", "", {"--port=OWNPORT", "--socket=SOCKET"}, false},
        {"SocketThenPort", "", {"--socket=SOCKET", "--port=OWNPORT"}, true},
        {"PortThenProtocolSocket", "", {"--port=OWNPORT", "--protocol=socket"}, false},
        {"PortInTheFile", "port=OWNPORT\n", {}, false},
    };
    for (const Case& c : cases) {
        const auto replaced = [&](std::string text) {
            for (auto at = text.find("SOCKET"); at != std::string::npos; at = text.find("SOCKET")) {
                text.replace(at, 6, shared_.socket);
            }
            for (auto at = text.find("OWNPORT"); at != std::string::npos; at = text.find("OWNPORT")) {
                text.replace(at, 7, std::to_string(own_.port));
            }
            return text;
        };
        writeSettings(replaced("[client]\nuser=root\npassword=" + shared_.password + "\nsocket=SOCKET\n" + c.file));
        std::vector<std::string> ours;     // as ui hands the command line on: --name=value
        std::vector<std::string> client;   // as typed
        for (std::size_t i = 0; i < c.commandLine.size(); ++i) {
            client.push_back(replaced(c.commandLine[i]));
            if (c.commandLine[i] == "-P") {
                client.push_back(replaced(c.commandLine[++i]));
                ours.push_back("--port=" + client.back());
            } else {
                ours.push_back(client.back());
            }
        }
        const std::string expected = std::to_string(c.reachesOwn ? own_.port : shared_.port);
        EXPECT_EQ(clientPortReached(client), expected) << c.name;
        EXPECT_EQ(portReached(ours), expected) << c.name;
    }
}

// The server is asked for a user no one set: the login name. A child takes the
// identity of nobody to show it (root's login name is root), and the mariadb client
// run as nobody asks for the same user.
TEST_F(TransportChoice, NoUserSendsTheLoginName) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can take another user's identity";
    const std::string port = std::to_string(shared_.port);
    const auto client = testing_support::runProgram(
        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "mariadb", "--no-defaults", "-h127.0.0.1",
         "-P" + port, "-e", "SELECT 1"},
        {{"MYSQL_HOST", ""}, {"MYSQL_TCP_PORT", ""}, {"MYSQL_PWD", ""}, {"MYSQL_UNIX_PORT", ""}});
    const auto userIn = [](const std::string& message) {
        const auto at = message.find("for user '");
        return at == std::string::npos ? message : message.substr(at, message.find('@', at) - at);
    };
    const std::string message = testing_support::runForked([&] {
        std::string result = "logged in";
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        try {
            mysql::SettingsSources sources;
            sources.commandLine = {"--no-defaults", "--host=127.0.0.1", "--port=" + port};
            mysql::Session::open(mysql::loadSettings(sources).params);
        } catch (const rtl::Exception& error) {
            result = error.message();
        }
        return result;
    }).text;
    EXPECT_NE(client.err.find("for user '"), std::string::npos) << client.err;
    EXPECT_EQ(userIn(message), userIn(client.err)) << message << "\n" << client.err;
}

}  // namespace
