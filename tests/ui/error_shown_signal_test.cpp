// A signal while tariffupdate shows the error its job stopped at (the desktop's
// error box, the console's wait for Enter): the error closes, and the program ends
// with the run's summary (text or JSON) and exit code 1, after a line that says
// the error was shown rather than that a new start finishes the update. The same
// when the user closed the box and left the window open, with or without a window
// manager.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tests/support/loopback_socket.h"
#include "tests/support/program_run.h"
#include "x_server.h"

namespace {

const std::string kLine = "tariffupdate: interrupted while the error was shown; the summary says what to do";

struct ErrorShownCase {
    const char* name;
    bool desktop;  // the error box on an X server, else the console waiting for Enter
    bool json;
    int signal;
    bool windowManager = false;
    // The user closes the box first: the window stays open with the run's error.
    bool boxClosedFirst = false;
};

const ErrorShownCase kCases[] = {
    {"DesktopBoxSigterm", true, false, SIGTERM},
    {"DesktopBoxSigtermJson", true, true, SIGTERM},
    {"DesktopBoxSigintWindowManager", true, false, SIGINT, true},
    {"DesktopBoxClosedByTheUserSigterm", true, false, SIGTERM, false, true},
    {"DesktopBoxClosedByTheUserSigtermWindowManager", true, true, SIGTERM, true, true},
    {"ConsoleWaitingForEnterSigint", false, false, SIGINT},
    {"ConsoleWaitingForEnterSigtermJson", false, true, SIGTERM},
};

// The error box is the dialog named after the program (the main window, too, may
// bear the program's name for a moment while it is being created); empty while
// none is mapped.
std::string ErrorBox(const uitest::XServer& display) {
    const std::string found = display.Tool(
        "sh -c 'for w in $(xdotool search --onlyvisible --name \"^tariffupdate\\$\"); do "
        "xprop -id \"$w\" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo \"$w\"; done'");
    return found.substr(0, found.find('\n'));
}

class ErrorShown : public testing::TestWithParam<ErrorShownCase> {};

TEST_P(ErrorShown, ASignalEndsTheProgramWithTheRunsSummary) {
    const ErrorShownCase& shown = GetParam();
    // A port that refuses connections: the login fails, and the error is shown.
    const testing_support::LoopbackSocket refusing = testing_support::openLoopbackSocket(0);
    std::optional<uitest::XServer> display;
    testing_support::RunOptions options;
    options.program = TARIFFUPDATE_PROGRAM;
    options.arguments = {"--no-defaults"};
    if (shown.json) options.arguments.push_back("--json");
    options.setEnvironment = {{"MYSQL_HOST", "127.0.0.1"},
                              {"MYSQL_TCP_PORT", std::to_string(refusing.port)},
                              {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}};
    options.signal = shown.signal;
    if (shown.desktop) {
        display.emplace(uitest::XServer::Options{.windowManager = shown.windowManager});
        for (const auto& entry : display->ClientEnvironment()) options.setEnvironment.push_back(entry);
        options.unsetEnvironment = {"MAINT_CONSOLE"};
        options.signalWhen = [&display, &shown, closing = false]() mutable {
            const std::string box = ErrorBox(*display);
            if (!shown.boxClosedFirst) return !box.empty();
            if (!closing && !box.empty()) {
                display->Tool("xdotool key --window " + box + " Return");
                closing = true;
            }
            return closing && box.empty();  // the window is left open with the error
        };
    } else {
        options.setEnvironment.emplace_back("MAINT_CONSOLE", "1");
        options.stdinIsTerminal = true;
        options.signalAfter = "Press Enter to close the window.";
    }
    options.limit = std::chrono::seconds(60);
    const testing_support::ProgramRun run = testing_support::runProgram(options);
    ::close(refusing.fd);

    EXPECT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string written = run.err + run.terminal;
    EXPECT_NE(written.find(kLine), std::string::npos) << written;
    EXPECT_EQ(written.find("start it again to finish the update"), std::string::npos) << written;
    EXPECT_EQ(written.find("desktop presentation unavailable"), std::string::npos) << written;
    if (shown.json) {
        ASSERT_TRUE(nlohmann::json::accept(run.out)) << run.out;
        const nlohmann::json summary = nlohmann::json::parse(run.out);
        EXPECT_EQ(summary.at("ok"), false);
        const std::string error = summary.at("databases").at(0).at("error");
        EXPECT_NE(error.find("Can't connect to MySQL server"), std::string::npos) << error;
    } else {
        EXPECT_NE(run.out.find("baza: failed"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("stopped while logging in"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, ErrorShown, testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
