// The title rule, both "." rules of the error boxes, the command line and the
// choice of presentation: pure functions, checked against tables of cases.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ui/command_line.h"
#include "ui/error_text.h"
#include "ui/presentation_choice.h"

namespace {

// One input and the text expected for it, shared by the title table and the error-box table.
struct TextCase {
    std::string input;
    std::string expected;
};

// gtest prints a failing case through this overload, found in the type's namespace, instead of
// dumping its bytes.
void PrintTo(const TextCase& textCase, std::ostream* out) { *out << '"' << textCase.input << '"'; }

class TitleRule : public testing::TestWithParam<TextCase> {};

TEST_P(TitleRule, CutsAtFirstDotAndLowersAllButFirst) {
    EXPECT_EQ(ui::ProgramTitle(GetParam().input), GetParam().expected);
}

// Only the last path component counts, cut at its first dot: "/dir.with.dots/prog" keeps "prog",
// "/x/Tariff.Update.exe" gives "Tariff", and ".hidden" leaves nothing. The first character keeps
// its case and the rest are lowered, so "ALTER.EXE" becomes "Alter" while "alter" stays "alter".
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

// A "." is added only when the last byte comes after "." in byte order. "Found 2" ends in "2" and
// gets one, and so do "slash/" and "colon:". Comma, dash, ")", "!", space, newline and quote come
// before ".", and "Done." already ends in it. Bytes above 0x7F also get the dot, so the comparison
// is on unsigned bytes. An empty text stays empty.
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
    // The address is written as eight upper-case hex digits with leading zeros, so 0x1A2B3 gives
    // "0001A2B3". The message follows on its own line, ended with "\r\n".
    EXPECT_EQ(text,
              "Exception EMyError in module alter at 0001A2B3.\r\n" + GetParam().expectedTail);
}

// Here a "." is added unless the message already ends in one. So "(10061)" and "end " get one,
// which the error box would not give them. An empty message adds nothing before "\r\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupErrorBox,
    testing::Values(StartupCase{"Unknown database 'baza'", "Unknown database 'baza'.\r\n"},
                    StartupCase{"Done.", "Done.\r\n"}, StartupCase{"", "\r\n"},
                    // Unlike the error box, only "." counts here.
                    StartupCase{"(10061)", "(10061).\r\n"}, StartupCase{"end ", "end .\r\n"}));

TEST(StartupErrorBoxAddress, IsAnOffsetIntoTheExecutable) {
    static const int inThisProgram = 0;
    // For a static of this program the test accepts only a nonzero offset below 0x10000000, which
    // a load address added in would exceed. A null pointer must give 0.
    const auto offset = ui::ModuleOffset(&inThisProgram);
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, 0x10000000u) << "not relative to the module's base";
    EXPECT_EQ(ui::ModuleOffset(nullptr), 0u);
}

// Cases that leave clientOptions, json and dryRun out expect them empty or false.
struct CommandLineCase {
    std::vector<std::string> arguments;
    ui::CommandLineAction expected;
    std::vector<std::string> clientOptions = {};
    bool json = false;
    bool dryRun = false;
};

void PrintTo(const CommandLineCase& commandLineCase, std::ostream* out) {
    *out << '[';
    for (const auto& argument : commandLineCase.arguments) *out << ' ' << argument;
    *out << " ]";
}

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, ReadsTheClientsFormsAndRefusesTheRest) {
    const ui::CommandLine parsed = ui::ParseCommandLine(GetParam().arguments);
    EXPECT_EQ(parsed.action, GetParam().expected) << parsed.badArgument;
    // badArgument names the offending argument exactly when the line is refused; for refused lines
    // the remaining fields are not compared.
    EXPECT_EQ(parsed.badArgument.empty(), GetParam().expected != ui::CommandLineAction::Invalid);
    if (GetParam().expected == ui::CommandLineAction::Invalid) return;
    EXPECT_EQ(parsed.clientOptions, GetParam().clientOptions);
    EXPECT_EQ(parsed.json, GetParam().json);
    EXPECT_EQ(parsed.dryRun, GetParam().dryRun);
}

using Action = ui::CommandLineAction;
using Options = std::vector<std::string>;
// --help before --version gives help, and options before it are still collected. Any positional
// argument, "" and "-" included, is refused. A value in the next argument is taken as it stands,
// so "-h", "--port=1" gives the host "--port=1". The password takes only an attached value, so in
// "-p secret" the "secret" is a positional and is refused. A shortened long name must fit one
// option: "--ver" fits verbose and version, "--def" the character set and both option files. In
// "-nhdb", "n" sets dry-run and "h" takes the rest as its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    testing::Values(
        CommandLineCase{{}, Action::RunJob}, CommandLineCase{{"--help"}, Action::Help},
        CommandLineCase{{"-?"}, Action::Help}, CommandLineCase{{"--version"}, Action::Version},
        CommandLineCase{{"-V"}, Action::Version}, CommandLineCase{{"--help", "--version"}, Action::Help},
        CommandLineCase{{"-h", "db", "--help"}, Action::Help, Options{"--host=db"}},
        CommandLineCase{{"--print-defaults"}, Action::PrintDefaults}, CommandLineCase{{"--help", "x"}, Action::Invalid},
        CommandLineCase{{""}, Action::Invalid}, CommandLineCase{{"-"}, Action::Invalid},
        CommandLineCase{{"--"}, Action::Invalid}, CommandLineCase{{"baza"}, Action::Invalid},
        CommandLineCase{{"--frobnicate"}, Action::Invalid},
        CommandLineCase{{"--verbose"}, Action::RunJob, Options{"--verbose"}},
        CommandLineCase{{"--verbose=1"}, Action::Invalid}, CommandLineCase{{"-x"}, Action::Invalid},
        // Values attached or in the next argument, short and long.
        CommandLineCase{{"-hdb.local", "-P", "3307", "-uadmin", "-S/tmp/s.sock"},
                        Action::RunJob,
                        Options{"--host=db.local", "--port=3307", "--user=admin", "--socket=/tmp/s.sock"}},
        CommandLineCase{{"--host", "db", "--port=3307", "--user=", "--socket", "/s"},
                        Action::RunJob,
                        Options{"--host=db", "--port=3307", "--user=", "--socket=/s"}},
        CommandLineCase{{"--host=a=b"}, Action::RunJob, Options{"--host=a=b"}},
        CommandLineCase{{"-h"}, Action::Invalid}, CommandLineCase{{"--host"}, Action::Invalid},
        CommandLineCase{{"-h", "--port=1"}, Action::RunJob, Options{"--host=--port=1"}},
        // The password takes only an attached value; alone it is asked for.
        CommandLineCase{{"-psecret"}, Action::RunJob, Options{"--password=secret"}},
        CommandLineCase{{"-p"}, Action::RunJob, Options{"--password"}},
        CommandLineCase{{"--password"}, Action::RunJob, Options{"--password"}},
        CommandLineCase{{"--password="}, Action::RunJob, Options{"--password="}},
        CommandLineCase{{"-p", "secret"}, Action::Invalid}, CommandLineCase{{"--password", "secret"}, Action::Invalid},
        // Long names shortened as far as they stay unambiguous, as the clients take them.
        CommandLineCase{{"--pass=secret", "--passw"}, Action::RunJob, Options{"--password=secret", "--password"}},
        CommandLineCase{{"--hos", "db", "--us=root", "--default-c=cp1251"},
                        Action::RunJob,
                        Options{"--host=db", "--user=root", "--default-character-set=cp1251"}},
        CommandLineCase{{"--def=x"}, Action::Invalid}, CommandLineCase{{"--vers"}, Action::Version},
        CommandLineCase{{"--verb"}, Action::RunJob, Options{"--verbose"}},
        CommandLineCase{{"--ver"}, Action::Invalid},  // verbose or version, as ambiguous as in the mariadb client
        CommandLineCase{{"--skip-ssl-verify", "--ssl"}, Action::RunJob, Options{"--ssl-verify-server-cert=0", "--ssl"}},
        CommandLineCase{{"--p=x"}, Action::Invalid}, CommandLineCase{{"--ssl-c=x"}, Action::Invalid},
        CommandLineCase{{"--defaults"}, Action::Invalid},
        // TLS switches and their negations; dashes and underscores alike.
        CommandLineCase{{"--ssl", "--ssl=0", "--skip-ssl", "--disable-ssl", "--enable-ssl"},
                        Action::RunJob,
                        Options{"--ssl", "--ssl=0", "--ssl=0", "--ssl=0", "--ssl=1"}},
        CommandLineCase{{"--ssl_verify_server_cert", "--skip-ssl-verify-server-cert"},
                        Action::RunJob,
                        Options{"--ssl-verify-server-cert", "--ssl-verify-server-cert=0"}},
        CommandLineCase{{"--ssl-mode", "VERIFY_CA", "--ssl-ca=/ca.pem", "--ssl-capath", "/certs", "--ssl-cert=c",
                         "--ssl-key=k", "--ssl-cipher=ECDHE", "--tls-version=TLSv1.3"},
                        Action::RunJob,
                        Options{"--ssl-mode=VERIFY_CA", "--ssl-ca=/ca.pem", "--ssl-capath=/certs", "--ssl-cert=c",
                                "--ssl-key=k", "--ssl-cipher=ECDHE", "--tls-version=TLSv1.3"}},
        CommandLineCase{{"--skip-ssl=1"}, Action::Invalid}, CommandLineCase{{"--skip-host"}, Action::Invalid},
        CommandLineCase{{"--protocol=socket", "--default-character-set", "cp1251"},
                        Action::RunJob,
                        Options{"--protocol=socket", "--default-character-set=cp1251"}},
        // The option-file options, anywhere.
        CommandLineCase{
            {"-uroot", "--defaults-file=/x.cnf", "--defaults-extra-file", "/y.cnf", "--no-defaults"},
            Action::RunJob,
            Options{"--user=root", "--defaults-file=/x.cnf", "--defaults-extra-file=/y.cnf", "--no-defaults"}},
        CommandLineCase{{"--no-defaults=1"}, Action::Invalid},
        CommandLineCase{{"--print-defaults", "-uroot"}, Action::PrintDefaults, Options{"--user=root"}},
        // A loose option nobody knows is passed over; a known one is read.
        CommandLineCase{{"--loose-frobnicate=1", "--loose-host=db"}, Action::RunJob, Options{"--host=db"}},
        // The program's own flags, short ones bundled as the clients allow.
        CommandLineCase{{"--json"}, Action::RunJob, Options{}, true},
        CommandLineCase{{"-n"}, Action::RunJob, Options{}, false, true},
        CommandLineCase{{"--dry-run", "--json"}, Action::RunJob, Options{}, true, true},
        CommandLineCase{{"-nhdb"}, Action::RunJob, Options{"--host=db"}, false, true},
        CommandLineCase{{"--json=1"}, Action::Invalid}));

// Where each password given stands, so that the program can overwrite it there.
struct SecretCase {
    // The passwords given, as argument index and the byte offset where the value starts.
    std::vector<std::string> arguments;
    // In "--password=pw" the value starts at 11, the length of "--password=". In "-nppw" it starts
    // at 3, after the bundled "n" and "p". In "--loose-password=pw" it starts at 17. Empty
    // passwords, and "pw" given to other options, give no place.
    std::vector<std::pair<std::size_t, std::size_t>> places;  // argument, offset
};

class CommandLineSecrets : public testing::TestWithParam<SecretCase> {};

TEST_P(CommandLineSecrets, AreFoundWhereTheyStand) {
    const ui::CommandLine parsed = ui::ParseCommandLine(GetParam().arguments);
    ASSERT_EQ(parsed.action, ui::CommandLineAction::RunJob) << parsed.badArgument;
    std::vector<std::pair<std::size_t, std::size_t>> places;
    for (const auto& place : parsed.secrets) {
        places.emplace_back(place.argument, place.offset);
        // The text from each offset to the end of its argument is exactly the password, so
        // overwriting from there covers it whole.
        EXPECT_EQ(GetParam().arguments[place.argument].substr(place.offset), "pw");
    }
    EXPECT_EQ(places, GetParam().places);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSecrets,
    testing::Values(SecretCase{{"-ppw"}, {{0, 2}}}, SecretCase{{"-uroot", "--password=pw"}, {{1, 11}}},
                    SecretCase{{"--pass=pw", "-ppw"}, {{0, 7}, {1, 2}}}, SecretCase{{"-nppw"}, {{0, 3}}},
                    SecretCase{{"--loose-password=pw"}, {{0, 17}}}, SecretCase{{"-p", "--password="}, {}},
                    SecretCase{{"-h", "pw", "--user", "pw"}, {}}));

// The only variables the choice sees, through lookup, so the test process's own environment plays
// no part.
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
    // Stands in for getenv: an absent name gives nullptr, and a present one gives its value, which
    // may be empty.
    const auto lookup = [&environment](const char* name) -> const char* {
        const auto found = environment.find(name);
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(ui::ChoosePresentation(lookup).kind, GetParam().expected);
}

using Kind = ui::PresentationKind;
// A non-empty DISPLAY, WAYLAND_DISPLAY=wayland-0 or QT_QPA_PLATFORM=offscreen each give the
// desktop, while an empty DISPLAY counts as none. MAINT_CONSOLE=1 forces the console even with a
// display; MAINT_CONSOLE=0 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentationChoice,
    testing::Values(ChoiceCase{{}, Kind::Console}, ChoiceCase{{{"DISPLAY", ":0"}}, Kind::Desktop},
                    ChoiceCase{{{"WAYLAND_DISPLAY", "wayland-0"}}, Kind::Desktop},
                    ChoiceCase{{{"QT_QPA_PLATFORM", "offscreen"}}, Kind::Desktop},
                    ChoiceCase{{{"DISPLAY", ""}}, Kind::Console},
                    ChoiceCase{{{"DISPLAY", ":0"}, {"MAINT_CONSOLE", "1"}}, Kind::Console},
                    ChoiceCase{{{"DISPLAY", ":0"}, {"MAINT_CONSOLE", "0"}}, Kind::Desktop}));

}  // namespace
