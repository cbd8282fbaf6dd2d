// The title rule, both "." rules of the error boxes, the command line and the
// choice of presentation: pure functions, checked against tables of cases.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include "ui/command_line.h"
#include "ui/error_text.h"
#include "ui/presentation_choice.h"

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

void PrintTo(const TextCase& textCase, std::ostream* out) { *out << '"' << textCase.input << '"'; }

class TitleRule : public testing::TestWithParam<TextCase> {};

TEST_P(TitleRule, CutsAtFirstDotAndLowersAllButFirst) {
    EXPECT_EQ(ui::ProgramTitle(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TitleRule,
                         testing::Values(TextCase{"tariffupdate", "tariffupdate"},
                                         TextCase{"ALTER.EXE", "Alter"},
                                         TextCase{"/x/Tariff.Update.exe", "Tariff"},
                                         TextCase{"/usr/bin/alter", "alter"},
                                         TextCase{"./bin/TariffUpdate", "Tariffupdate"},
                                         TextCase{"/dir.with.dots/prog", "prog"},
                                         TextCase{".hidden", ""}, TextCase{"", ""}));

class ErrorBoxPeriod : public testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxPeriod, AppendsOnlyAfterBytesAboveDot) {
    EXPECT_EQ(ui::ErrorBoxMessage(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBoxPeriod,
    testing::Values(TextCase{"", ""}, TextCase{"Table missing", "Table missing."},
                    TextCase{"Found 2", "Found 2."}, TextCase{"code 0", "code 0."},
                    TextCase{"Done.", "Done."}, TextCase{"a,", "a,"}, TextCase{"a-", "a-"},
                    TextCase{"Can't connect to MySQL server on 'localhost' (10061)",
                             "Can't connect to MySQL server on 'localhost' (10061)"},
                    TextCase{"Stop!", "Stop!"}, TextCase{"trailing ", "trailing "},
                    TextCase{"line\r\n", "line\r\n"}, TextCase{"quoted 'x'", "quoted 'x'"},
                    TextCase{"slash/", "slash/."}, TextCase{"colon:", "colon:."},
                    TextCase{"\xF2\xE0\xF0\xE8\xF4\xE0", "\xF2\xE0\xF0\xE8\xF4\xE0."},
                    TextCase{"\xFF", "\xFF."}));

struct StartupCase {
    std::string message;
    std::string expectedTail;
};

void PrintTo(const StartupCase& startupCase, std::ostream* out) {
    *out << '"' << startupCase.message << '"';
}

class StartupErrorBox : public testing::TestWithParam<StartupCase> {};

TEST_P(StartupErrorBox, NamesClassModuleAddressAndEndsMessageWithDot) {
    const std::string text =
        ui::StartupErrorText("EMyError", "alter", 0x1A2B3u, GetParam().message);
    EXPECT_EQ(text,
              "Exception EMyError in module alter at 0001A2B3.\r\n" + GetParam().expectedTail);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupErrorBox,
    testing::Values(StartupCase{"Unknown database 'baza'", "Unknown database 'baza'.\r\n"},
                    StartupCase{"Done.", "Done.\r\n"}, StartupCase{"", "\r\n"},
                    // Unlike the error box, only "." counts here.
                    StartupCase{"(10061)", "(10061).\r\n"}, StartupCase{"end ", "end .\r\n"}));

TEST(StartupErrorBoxAddress, IsAnOffsetIntoTheExecutable) {
    static const int inThisProgram = 0;
    const auto offset = ui::ModuleOffset(&inThisProgram);
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, 0x10000000u) << "not relative to the module's base";
    EXPECT_EQ(ui::ModuleOffset(nullptr), 0u);
}

struct CommandLineCase {
    std::vector<std::string> arguments;
    ui::CommandLineAction expected;
};

void PrintTo(const CommandLineCase& commandLineCase, std::ostream* out) {
    *out << '[';
    for (const auto& argument : commandLineCase.arguments) *out << ' ' << argument;
    *out << " ]";
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, AcceptsOnlyNothingHelpOrVersion) {
    EXPECT_EQ(ui::ParseCommandLine(GetParam().arguments), GetParam().expected);
}

using Action = ui::CommandLineAction;
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine,
                         testing::Values(CommandLineCase{{}, Action::RunJob},
                                         CommandLineCase{{"--help"}, Action::Help},
                                         CommandLineCase{{"--version"}, Action::Version},
                                         CommandLineCase{{"-h"}, Action::Invalid},
                                         CommandLineCase{{""}, Action::Invalid},
                                         CommandLineCase{{"--help", "x"}, Action::Invalid},
                                         CommandLineCase{{"baza"}, Action::Invalid}));

struct ChoiceCase {
    std::map<std::string, std::string> environment;
    ui::PresentationKind expected;
};

void PrintTo(const ChoiceCase& choiceCase, std::ostream* out) {
    *out << '[';
    for (const auto& [name, value] : choiceCase.environment) *out << ' ' << name << '=' << value;
    *out << " ]";
}

class PresentationChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(PresentationChoice, DesktopOnlyWithADisplayUnlessConsoleIsForced) {
    const auto& environment = GetParam().environment;
    const auto lookup = [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(ui::ChoosePresentation(lookup), GetParam().expected);
}

using Kind = ui::PresentationKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentationChoice,
    testing::Values(ChoiceCase{{}, Kind::Console}, ChoiceCase{{{"DISPLAY", ":0"}}, Kind::Desktop},
                    ChoiceCase{{{"WAYLAND_DISPLAY", "wayland-0"}}, Kind::Desktop},
                    ChoiceCase{{{"QT_QPA_PLATFORM", "offscreen"}}, Kind::Desktop},
                    ChoiceCase{{{"DISPLAY", ""}}, Kind::Console},
                    ChoiceCase{{{"DISPLAY", ":0"}, {"MAINT_CONSOLE", "1"}}, Kind::Console},
                    ChoiceCase{{{"DISPLAY", ":0"}, {"MAINT_CONSOLE", "0"}}, Kind::Desktop}));

}  // namespace
