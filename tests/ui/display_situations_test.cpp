// Whatever the display does, the program never ends in an abort: a display that
// refuses it, drops it or that the toolkit cannot open sends it to the console
// with one line on stderr, and the job runs there.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/program_run.h"
#include "x_server.h"

namespace {

enum class Display { Guarded, GuardedWithoutCookie, Closing, Silent, UnknownPlatform };

struct SituationCase {
    const char* name;
    Display display;
    const char* job;
    int exitCode;
    const char* unavailable;  // the reason in the line; null: the desktop runs the job
    const char* afterwards;   // what the console writes after that line
};

void PrintTo(const SituationCase& c, std::ostream* out) { *out << c.name; }

class DisplaySituation : public testing::TestWithParam<SituationCase> {
protected:
    static void SetUpTestSuite() {
        guarded = new uitest::XServer(uitest::XServer::Options{.cookie = true});
        closing = new uitest::ClosingDisplay();
        silent = new uitest::ClosingDisplay(true);
    }
    static void TearDownTestSuite() {
        delete silent;
        delete closing;
        delete guarded;
    }
    static inline uitest::XServer* guarded = nullptr;
    static inline uitest::ClosingDisplay* closing = nullptr;
    static inline uitest::ClosingDisplay* silent = nullptr;
};

TEST_P(DisplaySituation, NeverAnAbort) {
    const SituationCase& c = GetParam();
    testing_support::RunOptions options;
    options.program = DEMO_PROGRAM;
    options.stdinStaysOpen = true;
    options.setEnvironment = {{"UI_DEMO_JOB", c.job},
                              {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}};
    // su and ssh sessions have no runtime directory; Qt says so unless told not to.
    options.unsetEnvironment = {"MAINT_CONSOLE", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"};
    const std::string display = c.display == Display::Closing  ? closing->Display()
                                : c.display == Display::Silent ? silent->Display()
                                                               : guarded->Display();
    for (auto [name, value] : guarded->ClientEnvironment(c.display != Display::GuardedWithoutCookie)) {
        if (name == "DISPLAY") value = display;
        if (name == "QT_QPA_PLATFORM" && c.display == Display::UnknownPlatform) value = "nosuch";
        if (!value.empty()) options.setEnvironment.emplace_back(name, value);
    }

    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ(result.out, "");
    if (c.unavailable == nullptr) {
        EXPECT_EQ(result.err, "");
        return;
    }
    std::string reason = c.unavailable;
    const auto placeholder = reason.find("%s");
    if (placeholder != std::string::npos) reason.replace(placeholder, 2, display);
    const std::string head = "desktop presentation unavailable (" + reason;
    EXPECT_EQ(result.err.rfind(head, 0), 0u) << result.err;
    const std::string tail = "); using the console\n" + std::string(c.afterwards);
    ASSERT_GE(result.err.size(), tail.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - tail.size()), tail) << result.err;
    const std::string line = "); using the console\n";
    EXPECT_EQ(result.err.find('\n') + 1, result.err.find(line) + line.size()) << "one line: " << result.err;
}

// The start again on the console reads the password the first start was given,
// which is no longer in its command line, and shows it in neither.
TEST_F(DisplaySituation, RestartOnTheConsoleKeepsThePasswordOutOfTheCommandLine) {
    testing_support::RunOptions options;
    options.program = DEMO_PROGRAM;
    options.arguments = {"-uroot", "--pass=SECRET", "-hdb"};
    options.stdinStaysOpen = true;
    options.setEnvironment = {{"UI_DEMO_JOB", "arguments"},
                              {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}};
    options.unsetEnvironment = {"MAINT_CONSOLE", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    for (auto [name, value] : guarded->ClientEnvironment(true)) {
        if (name == "QT_QPA_PLATFORM") value = "nosuch";
        if (!value.empty()) options.setEnvironment.emplace_back(name, value);
    }
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find("); using the console\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("options: --user=root --password=SECRET --host=db; shown: "), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("SECRET", result.err.find("; shown: ")), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DisplaySituation,
    testing::Values(
        SituationCase{"DisplayTakesTheProgram", Display::Guarded, "ok", 0, nullptr, ""},
        SituationCase{"AuthorisationRefused", Display::GuardedWithoutCookie, "ok", 0,
                      "X display \"%s\": Authorization required", ""},
        SituationCase{"AuthorisationRefusedJobFails", Display::GuardedWithoutCookie, "fail", 1,
                      "X display \"%s\": Authorization required", "demo_program: Table missing.\n"},
        SituationCase{"ConnectionClosedAtOnce", Display::Closing, "ok", 0,
                      "X display \"%s\": the connection failed or was closed", ""},
        // A display that never answers holds the program for the check's few seconds.
        SituationCase{"DisplayNeverAnswers", Display::Silent, "fail", 1, "X display \"%s\": no answer within 5 s",
                      "demo_program: Table missing.\n"},
        SituationCase{"ToolkitCannotStart", Display::UnknownPlatform, "fail", 1,
                      "This application failed to start because no Qt platform plugin could be "
                      "initialized.",
                      "demo_program: Table missing.\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
