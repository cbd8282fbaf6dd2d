// The account's password lives only in the settings file beside the programs: the
// built programs must not carry it, so that copying or publishing a binary gives
// nothing away. The password is read from the repository's settings file at test
// time, so that a changed password is still looked for.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/program_run.h"

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string settingsPassword() {
    const std::string text = fileBytes(MAINT_SOURCE_DIR "/maintenance.cnf");
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(R"re((^|\n)\s*password\s*=\s*"?([^"\r\n]+?)"?[ \t]*(\r?\n|$))re"))) {
        throw std::runtime_error("maintenance.cnf has no password line");
    }
    return match[2];
}

class NoSecret : public ::testing::TestWithParam<const char*> {};

TEST_P(NoSecret, ProgramDoesNotContainThePassword) {
    const std::string password = settingsPassword();
    ASSERT_GE(password.size(), 8u);
    const std::string binary = fileBytes(testing_support::builtProgram(GetParam()));
    ASSERT_GT(binary.size(), 10000u);
    EXPECT_EQ(binary.find(password), std::string::npos) << GetParam() << " carries the password";
    // Nor its halves, as two string pieces joined at run time would be.
    const std::size_t half = password.size() / 2;
    EXPECT_EQ(binary.find(password.substr(0, half)), std::string::npos);
    EXPECT_EQ(binary.find(password.substr(half)), std::string::npos);
}

// The search itself works: the settings file copied beside the programs has it.
TEST(NoSecretSearch, FindsThePasswordWhereItIs) {
    const std::string settings = fileBytes(MAINT_BIN_DIR "/maintenance.cnf");
    EXPECT_NE(settings.find(settingsPassword()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BuiltPrograms, NoSecret, ::testing::Values("tariffupdate", "alter"));

// Nor do the test programs that need no server: those that log in to one read the
// password from the settings file or the environment.
INSTANTIATE_TEST_SUITE_P(TestPrograms, NoSecret, ::testing::Values("mysql_net_unit_tests", "mysql_net_peer_tests"));

}  // namespace
