// Both programs started against a server that cannot be reached: a loopback port
// nothing listens on, a socket path that does not exist. The error line keeps the
// message the error box has always shown; the summary's advice, as text and as
// JSON, names where the program tried and what the system answered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <ostream>

#include "tests/support/console_program.h"

namespace {

using testing_support::ProgramRun;

struct UnreachableCase {
    const char* name;
    bool overSocket;
};

void PrintTo(const UnreachableCase& each, std::ostream* out) { *out << each.name; }

class UnreachableServer : public testing::TestWithParam<UnreachableCase> {
protected:
    static std::string missingSocket() { return testing::TempDir() + "maint-no-server-here.sock"; }

    // The connection options, the error line and what the advice must add.
    struct Expected {
        std::vector<std::string> arguments;
        std::string message;
        std::string place;
    };
    Expected expected() const {
        if (GetParam().overSocket) {
            const std::string path = missingSocket();
            return {{"--protocol=socket", "--socket=" + path},
                    "Can't connect to local server through socket '" + path + "' (2)",
                    "(the socket '" + path + "': No such file or directory; is it running?)"};
        }
        const std::uint16_t port = testing_support::unreachableServer({}).port;
        return {{"--host=127.0.0.1", "--port=" + std::to_string(port)},
                "Can't connect to MySQL server on '127.0.0.1' (10061)",
                "(127.0.0.1 port " + std::to_string(port) + ": Connection refused; is it running?)"};
    }

    static ProgramRun run(const std::string& program, std::vector<std::string> arguments, bool json) {
        testing_support::RunOptions options;
        options.program = testing_support::builtProgram(program);
        options.arguments = {"--no-defaults", "--user=root"};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        if (json) options.arguments.push_back("--json");
        options.environmentFrom(testing_support::consoleEnvironment());
        return testing_support::runProgram(options);
    }
};

TEST_P(UnreachableServer, KeepsItsMessageAndTheAdviceNamesWhereAndWhy) {
    const Expected want = expected();
    for (const std::string program : {"tariffupdate", "alter"}) {
        SCOPED_TRACE(program);
        const ProgramRun text = run(program, want.arguments, false);
        EXPECT_EQ(text.exitCode, 1) << text.err;
        // stderr has the error box's text, unchanged.
        EXPECT_NE(text.err.find(want.message), std::string::npos) << text.err;
        EXPECT_EQ(text.err.find("Connection refused"), std::string::npos) << text.err;
        EXPECT_NE(text.out.find("once the server can be reached " + want.place), std::string::npos) << text.out;

        const ProgramRun json = run(program, want.arguments, true);
        EXPECT_EQ(json.exitCode, 1) << json.err;
        const nlohmann::json summary = nlohmann::json::parse(json.out);
        const nlohmann::json& database = summary["databases"][0];
        EXPECT_EQ(database["error"], want.message);
        EXPECT_EQ(database["remedy"], "start-again");
        EXPECT_NE(database["advice"].get<std::string>().find(want.place), std::string::npos) << json.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, UnreachableServer,
                         testing::Values(UnreachableCase{"PortNothingListensOn", false},
                                         UnreachableCase{"SocketThatDoesNotExist", true}),
                         [](const auto& each) { return std::string(each.param.name); });

}  // namespace
