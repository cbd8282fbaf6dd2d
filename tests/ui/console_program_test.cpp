// The demo program on the console presentation, run as a user or a script runs
// it: through pipes and through a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/program_run.h"

namespace {

// Options shared by every run: the demo program with MAINT_CONSOLE=1 and the job named by
// UI_DEMO_JOB; stdin is left open rather than closed at once.
testing_support::RunOptions Console(const std::string& job) {
    testing_support::RunOptions options;
    options.program = DEMO_PROGRAM;
    // A list of pairs, so later emplace_back calls add variables after these two.
    options.setEnvironment = {{"MAINT_CONSOLE", "1"}, {"UI_DEMO_JOB", job}};
    options.stdinStaysOpen = true;
    return options;
}

// The job failing with this message (Windows-1251), through pipes.
testing_support::ProgramRun RunFailingWith(const std::string& job, const std::string& message) {
    auto options = Console(job);
    options.setEnvironment.emplace_back("UI_DEMO_MESSAGE", message);
    return testing_support::runProgram(options);
}

// The job with stdin on a terminal, where Enter is typed once the program asks for it.
testing_support::ProgramRun RunAnsweringPressEnter(const std::string& job) {
    auto options = Console(job);
    options.stdinIsTerminal = true;
    options.pressEnterAfter = "Press Enter";
    return testing_support::runProgram(options);
}

// The caption of the demo window, "ЦАРИНСКА ТАРИФА 2020", as the terminal shows it.
const std::string kCaptionUtf8 =
    "\xD0\xA6\xD0\x90\xD0\xA0\xD0\x98\xD0\x9D\xD0\xA1\xD0\x9A\xD0\x90 "
    "\xD0\xA2\xD0\x90\xD0\xA0\xD0\x98\xD0\xA4\xD0\x90 2020";

// On pipes a successful job writes nothing at all.
TEST(ConsoleProgram, SuccessfulJobIsSilentOnPipesAndEndsWithZero) {
    const auto result = testing_support::runProgram(Console("ok"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "") << "no progress line when stderr is no terminal";
}

// The line is the program's name, the message and a full stop; with no terminal on stdin there is
// no Enter prompt.
TEST(ConsoleProgram, FailedJobShowsErrorBoxLineEndsAtOnceWithoutTerminal) {
    const auto result = RunFailingWith("fail", "Table 'baza.tarifi' doesn't exist");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "demo_program: Table 'baza.tarifi' doesn't exist.\n");
}

// A message quoting a server's text: its ESC sequences, BEL and lone CR are shown
// escaped on the terminal, its line breaks stay.
TEST(ConsoleProgram, ErrorMessageShowsControlCharactersEscaped) {
    // The literal is split after \x07 so that "b" does not become part of that hex escape; ESC,
    // BEL and the lone CR come out as \x1b, \x07 and \x0d, while CR LF becomes a plain \n.
    const auto result = RunFailingWith("fail", "a\x1b]0;title\x07" "b\x1b[2J\rc\r\nd");
    EXPECT_EQ(result.err, "demo_program: a\\x1b]0;title\\x07b\\x1b[2J\\x0dc\nd.\n");
}

TEST(ConsoleProgram, ErrorMessageIsConvertedFromWindows1251) {
    // Six single-byte input characters come out as six two-byte UTF-8 sequences.
    const auto result = RunFailingWith("fail", "\xE3\xF0\xE5\xF8\xEA\xE0");
    EXPECT_EQ(result.err, "demo_program: \xD0\xB3\xD1\x80\xD0\xB5\xD1\x88\xD0\xBA\xD0\xB0.\n");
}

TEST(ConsoleProgram, StartupFailureShowsApplicationErrorAndEndsWithOne) {
    const auto result = RunFailingWith("startup", "Unknown database 'baza'");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // On the console the startup box's title takes its own line and its line ends are \n; the
    // eight characters after "at " are not compared.
    const std::string head = "Application Error\nException EDemoError in module demo_program at ";
    ASSERT_EQ(result.err.substr(0, head.size()), head) << result.err;
    EXPECT_EQ(result.err.substr(head.size() + 8), ".\nUnknown database 'baza'.\n");
}

TEST(ConsoleProgram, ProgressLineIsRedrawnInPlaceOnATerminal) {
    auto options = Console("ok");
    options.stderrIsTerminal = true;
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    const std::string& shown = result.terminal;
    // The first line says nothing the job has not said: no label's own name, no bar at 0.
    EXPECT_EQ(shown.rfind("\r" + kCaptionUtf8 + "\x1b[K", 0), 0u) << shown;
    EXPECT_EQ(shown.find("Label1"), std::string::npos) << shown;
    EXPECT_EQ(shown.find(" 0/30"), std::string::npos) << shown;
    // The last state shows the label's "2" and the bar after twenty steps of 1 toward Max 30.
    EXPECT_NE(shown.find("\r" + kCaptionUtf8 + "  2  20/30\x1b[K\n"), std::string::npos)
        << "the last state, then the line is finished: " << shown;
    // The only newline is the last character, so every earlier draw began with \r over the same
    // line.
    EXPECT_EQ(shown.find('\n'), shown.size() - 1) << "one line only";
}

struct LineCase {
    // With 0, no width is checked, as the test returns before its width loop.
    int columns;  // 0: the terminal does not say
    const char* status;
    std::string last;  // the last state of the line
};

// Lets gtest name a failing case by width and status.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.columns << " columns, status " << c.status; }

class ProgressLine : public testing::TestWithParam<LineCase> {};

// Cut to the terminal's width, never wrapped: "\r" redraws one line only.
TEST_P(ProgressLine, NamesTheStatusAndFitsTheTerminal) {
    auto options = Console("ok");
    options.stderrIsTerminal = true;
    options.terminalColumns = GetParam().columns;
    options.setEnvironment.emplace_back("UI_DEMO_STATUS", GetParam().status);
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, 0);
    const std::string& shown = result.terminal;
    EXPECT_NE(shown.find("\r" + GetParam().last + "\x1b[K\n"), std::string::npos) << shown;
    if (GetParam().columns == 0) return;
    // Each draw runs from a \r to the next erase sequence; counting the bytes that are not UTF-8
    // continuation bytes (10xxxxxx) gives its width in characters, which must stay strictly below
    // the terminal's columns.
    for (std::size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1)) {
        const std::string drawn = shown.substr(at + 1, shown.find("\x1b[K", at) - at - 1);
        std::size_t characters = 0;
        for (const char c : drawn) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LT(characters, static_cast<std::size_t>(GetParam().columns)) << drawn;
    }
}

// The caption counts 20 characters: at 80 columns the whole line fits; at 30, "caption  baza  2"
// is 29 and adding "  20/30" would reach 36, so that part is dropped; at 16, only the 15
// characters before " 2020" remain.
INSTANTIATE_TEST_SUITE_P(
    Widths, ProgressLine,
    testing::Values(LineCase{0, "", kCaptionUtf8 + "  2  20/30"},
                    LineCase{0, "baza", kCaptionUtf8 + "  baza  2  20/30"},
                    LineCase{80, "baza", kCaptionUtf8 + "  baza  2  20/30"},
                    LineCase{30, "baza", kCaptionUtf8 + "  baza  2"},
                    LineCase{16, "baza", kCaptionUtf8.substr(0, kCaptionUtf8.find(" 2020"))}));

// With stdin on a terminal, the startup box ends with the Enter prompt.
TEST(ConsoleProgram, StartupFailureWaitsForEnterWhenStdinIsATerminal) {
    const auto result = RunAnsweringPressEnter("startup");
    EXPECT_TRUE(result.pressedEnter);
    EXPECT_EQ(result.exitCode, 1);
    const std::string wait = "Press Enter to close the window.\n";
    ASSERT_GE(result.err.size(), wait.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - wait.size()), wait) << result.err;
}

// The progress line gets its \n before the error line, so the error does not overwrite it; "Table
// missing" is the demo job's default message.
TEST(ConsoleProgram, ErrorFinishesTheProgressLineFirst) {
    auto options = Console("fail");
    options.stderrIsTerminal = true;
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.terminal.find("20/30\x1b[K\ndemo_program: Table missing.\n"),
              std::string::npos)
        << result.terminal;
}

TEST(ConsoleProgram, WaitsForEnterWhenStdinIsATerminal) {
    const auto result = RunAnsweringPressEnter("fail");
    EXPECT_TRUE(result.pressedEnter);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "demo_program: Table missing.\nPress Enter to close the window.\n");
}

// Even a window left open with no error waits for Enter, then exits with 0.
TEST(ConsoleProgram, WindowLeftOpenWithoutErrorAlsoWaitsForEnter) {
    const auto result = RunAnsweringPressEnter("idle");
    EXPECT_TRUE(result.pressedEnter);
    EXPECT_EQ(result.exitCode, 0);
}

// An empty outContains or errContains means that stream must be empty.
struct ArgumentCase {
    std::vector<std::string> arguments;
    int exitCode;
    std::string outContains;
    std::string errContains;
};

void PrintTo(const ArgumentCase& argumentCase, std::ostream* out) {
    *out << '[';
    for (const auto& argument : argumentCase.arguments) *out << ' ' << argument;
    *out << " ] -> " << argumentCase.exitCode;
}

class CommandLineOfProgram : public testing::TestWithParam<ArgumentCase> {};

TEST_P(CommandLineOfProgram, ExitCodeAndStreams) {
    // The startup job fails while the form is built, so exit 0 for --help shows that arguments are
    // handled before any form is created.
    auto options = Console("startup");  // the form must not be created at all
    options.arguments = GetParam().arguments;
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, GetParam().exitCode);
    if (GetParam().outContains.empty()) {
        EXPECT_EQ(result.out, "");
    } else {
        EXPECT_NE(result.out.find(GetParam().outContains), std::string::npos) << result.out;
    }
    if (GetParam().errContains.empty()) {
        EXPECT_EQ(result.err, "");
    } else {
        EXPECT_NE(result.err.find(GetParam().errContains), std::string::npos) << result.err;
    }
}

// --help must show the summary, the settings help and the name with its version; an unknown option
// or a stray word after --help exits with 2.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineOfProgram,
                         testing::Values(ArgumentCase{{"--help"}, 0, "Shows a window and runs a job in it.", ""},
                                         ArgumentCase{{"--help"}, 0, "UI_DEMO_JOB", ""},
                                         ArgumentCase{{"--help"}, 0, "demo 1.0.0", ""},
                                         ArgumentCase{{"--version"}, 0, "demo 1.0.0\n", ""},
                                         ArgumentCase{{"--frobnicate"}, 2, "", "Usage: demo"},
                                         ArgumentCase{{"--help", "now"}, 2, "", "unknown argument 'now'"}));

// A password given on the command line is read, then gone from what ps shows.
class PasswordOnTheCommandLine : public testing::TestWithParam<std::vector<std::string>> {};

// The arguments job fails with exit 1, reporting the options it read, the command line from
// /proc/self/cmdline and the dumpable flag.
TEST_P(PasswordOnTheCommandLine, IsReadAndOverwritten) {
    auto options = Console("arguments");
    options.arguments = GetParam();
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, 1);
    // Every spelling is expected to come out as --password=SECRET.
    EXPECT_NE(result.err.find("options: --password=SECRET"), std::string::npos) << result.err;
    const auto shown = result.err.find("; shown: ");
    ASSERT_NE(shown, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("SECRET", shown), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("x xxxx ", shown), std::string::npos) << result.err;  // as the clients leave it
    EXPECT_NE(result.err.find("; dumpable: 0"), std::string::npos) << "no core dump holds it: " << result.err;
}

TEST(ConsoleProgram, WithoutAPasswordStaysDumpable) {
    auto options = Console("arguments");
    options.arguments = {"-uroot", "-p"};  // asked for only when a login needs it
    const auto result = testing_support::runProgram(options);
    EXPECT_NE(result.err.find("options: --user=root --password; "), std::string::npos) << result.err;
    // Without a password value, the process stays dumpable.
    EXPECT_NE(result.err.find("; dumpable: 1"), std::string::npos) << result.err;
}

// Spellings: short with the value attached, long, the --pass prefix, --loose-, mixed with other
// flags, and bundled after -n.
INSTANTIATE_TEST_SUITE_P(Forms, PasswordOnTheCommandLine,
                         testing::Values(std::vector<std::string>{"-pSECRET"},
                                         std::vector<std::string>{"--password=SECRET"},
                                         std::vector<std::string>{"--pass=SECRET"},
                                         std::vector<std::string>{"--loose-password=SECRET"},
                                         std::vector<std::string>{"-n", "-pSECRET", "-uroot"},
                                         std::vector<std::string>{"-npSECRET"}));

// A usage error says what is wrong without repeating what may be a password.
class UsageErrorWithAPassword : public testing::TestWithParam<std::vector<std::string>> {};

// Exit 2 with the usage text, and the word that may be a password appears nowhere in it.
TEST_P(UsageErrorWithAPassword, DoesNotRepeatIt) {
    auto options = Console("arguments");
    options.arguments = GetParam();
    const auto result = testing_support::runProgram(options);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Usage: demo"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("SECRET"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Forms, UsageErrorWithAPassword,
                         testing::Values(std::vector<std::string>{"-p", "SECRET"},
                                         std::vector<std::string>{"--password", "SECRET"},
                                         std::vector<std::string>{"--pass", "SECRET"},
                                         std::vector<std::string>{"-uroot", "-p", "SECRET"},
                                         std::vector<std::string>{"--passwd=SECRET"},
                                         std::vector<std::string>{"--p=SECRET"},
                                         std::vector<std::string>{"-xSECRET"}));

TEST(ConsoleProgram, TitleFollowsTheExecutablesName) {
    // The process id keeps parallel runs from sharing a directory.
    const auto directory =
        std::filesystem::temp_directory_path() / ("ui-title-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const auto renamed = directory / "ALTER.EXE";
    std::filesystem::copy_file(DEMO_PROGRAM, renamed,
                               std::filesystem::copy_options::overwrite_existing);
    auto options = Console("fail");
    options.program = renamed.string();
    const auto result = testing_support::runProgram(options);
    // The directory is removed before the checks, so a failing check does not leave it behind.
    std::filesystem::remove_all(directory);
    // The title comes from the copy's name: ALTER.EXE gives "Alter".
    EXPECT_EQ(result.err, "Alter: Table missing.\n");
}

}  // namespace
