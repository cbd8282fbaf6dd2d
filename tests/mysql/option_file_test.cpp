// The option-file reader against the standard one: each file of the table is read
// by OptionFileReader and by my_print_defaults (from the MariaDB client package),
// and both must give the same options in the same order, or both refuse the file.
#include "mysql/settings/option_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "mysql/settings/settings.h"
#include "rtl/exception.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

// One table entry. Its name is used both as the gtest parameter name and as part of a directory
// path, so each name must be unique and use only letters and digits.
struct FileCase {
    std::string name;
    std::string text;                            // main.cnf; "DIR" stands for the case's directory
    std::map<std::string, std::string> others = {};  // more files there, by relative name
};

// Replaces every "DIR" with the case's directory. The search starts again after the inserted path,
// so a path that itself contains "DIR" is not replaced again and does not make the loop run
// forever. Example: "!include DIR/inc.cnf" with /tmp/x becomes "!include /tmp/x/inc.cnf".
std::string withDirectory(std::string text, const fs::path& dir) {
    for (auto at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir.string());
        at += dir.string().size();
    }
    return text;
}

// Each case gets a fresh directory holding main.cnf and its other files, and the directory is
// removed again after the test.
class OptionFiles : public testing::TestWithParam<FileCase> {
protected:
    void SetUp() override {
        // The process id keeps parallel runs of the binary apart. Removing the directory first
        // clears anything left behind by an earlier run that was cut short.
        dir_ = fs::temp_directory_path() / ("maint-option-file-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        write("main.cnf", GetParam().text);
        for (const auto& [name, text] : GetParam().others) write(name, text);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The parent directories are created so that names such as "d/a.cnf" work. Binary mode writes
    // "\r\n" and NUL bytes exactly as given. Mode 0600 keeps both readers from passing the file
    // over as writable by others.
    void write(const std::string& name, const std::string& text) {
        const fs::path file = dir_ / name;
        fs::create_directories(file.parent_path());
        // DIR is replaced in every file, not just main.cnf, so included files can name the
        // directory too.
        std::ofstream(file, std::ios::binary) << withDirectory(text, dir_);
        ::chmod(file.c_str(), 0600);
    }

    fs::path dir_;
};

// my_print_defaults is asked for group "client" from main.cnf alone, and prints one "--key=value"
// per line. Our lines, each joined with "\n", must give the same text.
TEST_P(OptionFiles, ReadAsMyPrintDefaultsReadsThem) {
    const fs::path file = dir_ / "main.cnf";
    const auto standard =
        testing_support::runProgram({"my_print_defaults", "--defaults-file=" + file.string(), "client"});
    // Exit code 0 means the file was read and 2 means it was refused; any other code means the run
    // says nothing about the file.
    ASSERT_TRUE(standard.exitCode == 0 || standard.exitCode == 2) << standard.err;

    mysql::OptionFileReader reader({"client"});
    std::string ours;
    // If only one of the two readers refuses the file, the test fails.
    try {
        reader.read(file, true);
        for (const auto& line : reader.lines()) ours += line.argument() + "\n";
    } catch (const rtl::Exception& error) {
        EXPECT_EQ(standard.exitCode, 2) << "refused only by us: " << error.message();
        return;
    }
    EXPECT_EQ(standard.exitCode, 0) << "refused only by my_print_defaults: " << standard.err;
    EXPECT_EQ(ours, standard.out);
    // An error inside an included file ends that file only, and is told.
    EXPECT_EQ(reader.warnings().empty(), standard.err.empty()) << standard.err;
}

// The included directory mixes upper and lower case, other suffixes and a file holding only
// [mysqld], so both readers are compared on which files they pick and in what order.
const std::map<std::string, std::string> kIncludedDirectory = {
    {"d/b.cnf", "[client]\nuser=b\n"},       {"d/a.cnf", "[client]\nuser=a\n"},
    {"d/B.cnf", "[client]\nuser=B\n"},       {"d/c.cnf.bak", "[client]\nuser=bak\n"},
    {"d/c.ini", "[client]\nuser=ini\n"},     {"d/c.CNF", "[client]\nuser=CNF\n"},
    {"d/mysqld.cnf", "[mysqld]\nuser=mysql\n"},
};

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionFiles,
    testing::Values(
        FileCase{"Plain", "[client]\nuser=b\n"},
        FileCase{"BlanksAroundKeyAndValue", "[client]\n  user  =  b c  \n\tport\t=\t1\t2\t\n"},
        FileCase{"BareKeys", "[client]\nno-beep\nssl #comment\n"},
        FileCase{"CommentLines", "# c\n; c\n[client]\n  ; c\n\t# c\nuser=a\n"},
        FileCase{"HashEndsAnUnquotedValue", "[client]\nuser=a #c\nhost=a#c\n"},
        FileCase{"SemicolonInsideAValueIsText", "[client]\nuser=a;b ;c\n"},
        FileCase{"QuotesProtectTheHash",
                 "[client]\nuser=\"b c\" # x\nhost='a#b' #c\nport=\"a#b\"\nsocket=a\"#\"b\n"},
        FileCase{"AnApostropheOpensAQuote", "[client]\nuser=it's#x\nhost=a'b'#c\n"},
        FileCase{"OnlyAMatchingPairOfQuotesIsRemoved",
                 "[client]\nuser=\"abc\nhost=abc\"def\"\nport='a\"\npassword=\"a\" \"b\"\nsocket=\"\"\n"},
        FileCase{"BlanksInsideQuotesStay", "[client]\nuser=\"  x  \"\nhost=' '\n"},
        FileCase{"Escapes", "[client]\nuser=a\\\\b\\\"c\\'d\\ne\\tf\\rg\\bh\\si\\qj\\x\n"},
        FileCase{"EscapesInsideQuotes", "[client]\nuser=\"a\\\"#b\"\nhost=\"x\\\\\"\nport=\"\\s\"\n"},
        FileCase{"TrailingBackslashStays", "[client]\nuser=x\\\nhost=\"x\\\"\n"},
        FileCase{"EqualsInsideTheValue", "[client]\nuser=a=b\n"},
        FileCase{"EmptyValuesAndKeys", "[client]\nuser=\nhost=  \n=x\n"},
        FileCase{"KeysStayAsWritten", "[client]\nuser_name=x\nloose_host=y\nloose-port=1\nus er = x y \n"},
        FileCase{"GroupNames",
                 "[client]\nuser=1\n[ client]\nuser=2\n[client ]\nuser=3\n[CLIENT]\nuser=4\n[client]x\n"
                 "user=5\n [client] # c\nuser=6\n[mysqld]\nuser=7\n[client-server]\nuser=8\n[]\nuser=9\n"},
        FileCase{"CrLfLines", "[client]\r\nuser=x\r\nhost = \"y\" \r\n\r\n"},
        FileCase{"LastLineWithoutBreak", "[client]\nuser=x"},
        FileCase{"Empty", ""},
        FileCase{"OptionBeforeAnyGroup", "host=a\n[client]\nuser=b\n"},
        FileCase{"GroupWithoutClosingBracket", "[client\nuser=1\n"},
        FileCase{"Include",
                 "[mysqld]\n!include DIR/inc.cnf\nhost=after\n[client]\nhost=1\n",
                 {{"inc.cnf", "[client]\nuser=inc\n[mysqld]\nuser=no\n"}}},
        FileCase{"IncludeDirectiveForms",
                 "[client]\n  !  include   DIR/inc.cnf  \n!include DIR/inc.cnf # c\n!include DIR/none.cnf\n"
                 "!foo bar\n!includex DIR/inc.cnf\nhost=1\n",
                 {{"inc.cnf", "[client]\nuser=inc\n"}}},
        FileCase{"IncludeWithoutName", "[client]\n!include\nhost=1\n"},
        FileCase{"IncludeDirInNameOrderCnfOnly", "[client]\nhost=1\n!includedir DIR/d\nhost=2\n",
                 kIncludedDirectory},
        FileCase{"IncludeDirMissing", "[client]\n!includedir DIR/none\nhost=1\n"},
        FileCase{"ErrorInAnIncludedFileEndsOnlyThatFile",
                 "[client]\n!include DIR/bad.cnf\nhost=after\n",
                 {{"bad.cnf", "[client]\nuser=x\n[client\nuser=y\n"}}},
        FileCase{"IncludedFileStartsWithoutGroup", "[client]\n!include DIR/bad.cnf\nhost=after\n",
                 {{"bad.cnf", "user=x\n[client]\nuser=y\n"}}},
        FileCase{"IncludesNestTenDeep", "[client]\n!include DIR/main.cnf\nhost=10\n"},
        // Bytes the standard reader takes its own way: a NUL ends its line, a no-break
        // space is a blank, a line goes on as the next one after 4,094 bytes.
        FileCase{"NulEndsItsLine", std::string("[client]\nuser=ab\0cd\nho\0st=h\n\0port=1\nport=2\n", 43)},
        FileCase{"NulInAGroupHeader", std::string("[cli\0ent]\nuser=x\n", 17)},
        FileCase{"NoBreakSpaceIsABlank",
                 "\xA0[client]\nuser=\xA0" "ab\xA0\n\xA0host\xA0=\xA0h\nport=\"\xA0\"\n[\xA0" "client\xA0]\nuser=no\n"},
        FileCase{"LongLinesGoOnAsNextLines",
                 "[client]\nuser=" + std::string(4089, 'a') + "\nhost=" + std::string(4089, 'b') + "c\n" +
                     "port=" + std::string(10000, 'd') + "\r\nsocket=" + std::string(8183, 'e') + "\n"},
        FileCase{"LongGroupHeaderGoesOnAsNextLine", "[" + std::string(5000, 'c') + "]\nuser=x\n"},
        FileCase{"LongGroupHeaderWithinTheLimit",
                 "[" + std::string(4000, 'c') + "]\nuser=x\n[client" + std::string(300, ' ') + "]\nhost=y\n"}),
    [](const auto& testCase) { return testCase.param.name; });

// A file larger than 1 MiB is refused, naming it; one of 1 MiB is read. An
// included one that large is passed over with a warning.
TEST(OptionFileSize, AFileLargerThanOneMebibyteIsRefused) {
    // One directory holds files at the size limit and just above it, plus a main file that
    // includes the larger one.
    const fs::path dir = fs::temp_directory_path() / ("maint-size-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string head = "[client]\nuser=x\n";
    // Writes exactly `size` bytes: the 16-byte head, then size-17 '#' and a newline. The hash line
    // is a comment, so the only option is --user=x. For 1048576 bytes: 16 + 1048559 + 1.
    const auto fill = [&](const char* name, std::size_t size) {
        std::ofstream(dir / name) << head << std::string(size - head.size() - 1, '#') << "\n";
        ::chmod((dir / name).c_str(), 0600);
    };
    fill("limit.cnf", 1024 * 1024);
    fill("larger.cnf", 1024 * 1024 + 1);
    mysql::OptionFileReader atLimit({"client"});
    atLimit.read(dir / "limit.cnf");
    // A file of exactly 1 MiB is read in full.
    EXPECT_EQ(atLimit.lines().size(), 1u);
    // Read directly, the larger file must throw, and the message must name both its path and the
    // limit.
    try {
        mysql::OptionFileReader larger({"client"});
        larger.read(dir / "larger.cnf");
        ADD_FAILURE() << "a larger file was read";
    } catch (const rtl::Exception& error) {
        EXPECT_NE(error.message().find((dir / "larger.cnf").string()), std::string::npos) << error.message();
        EXPECT_NE(error.message().find("1 MiB"), std::string::npos) << error.message();
    }
    // Included, the same file no longer refuses the main file. Its options are skipped with one
    // warning that names it, and host=h after the include is still read.
    std::ofstream(dir / "main.cnf") << "[client]\n!include " << (dir / "larger.cnf").string() << "\nhost=h\n";
    ::chmod((dir / "main.cnf").c_str(), 0600);
    mysql::OptionFileReader including({"client"});
    including.read(dir / "main.cnf");
    ASSERT_EQ(including.lines().size(), 1u);
    EXPECT_EQ(including.lines()[0].argument(), "--host=h");
    ASSERT_EQ(including.warnings().size(), 1u);
    EXPECT_NE(including.warnings()[0].find("larger.cnf"), std::string::npos);
    fs::remove_all(dir);
}

// The standard reader cuts the last character of an !include's name when the
// line has no line break (the end of the file), and so silently reads another
// file or none; the name is taken as written here.
TEST(OptionFileInclude, OnTheLastLineWithoutBreakNamesTheWholeFile) {
    // inc.cn is there so that a reader which cut the last character would find it and give
    // --user=other.
    const fs::path dir = fs::temp_directory_path() / ("maint-include-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "inc.cnf") << "[client]\nuser=inc\n";
    std::ofstream(dir / "inc.cn") << "[client]\nuser=other\n";
    // No line break after the name, so the include is the last line of the file.
    std::ofstream(dir / "main.cnf") << "[client]\n!include " << (dir / "inc.cnf").string();
    for (const char* name : {"inc.cnf", "inc.cn", "main.cnf"}) ::chmod((dir / name).c_str(), 0600);
    mysql::OptionFileReader reader({"client"});
    reader.read(dir / "main.cnf");
    ASSERT_EQ(reader.lines().size(), 1u);
    EXPECT_EQ(reader.lines()[0].argument(), "--user=inc");
    fs::remove_all(dir);
}

// The order of the files against my_print_defaults's, for every combination of a
// user's ~/.my.cnf, an extra file and a defaults file (in a group no system file
// has): the same options in the same order, but for the one difference kept on
// purpose, an extra file read after ~/.my.cnf instead of before it.
TEST(OptionFileOrder, AsMyPrintDefaultsButTheExtraFileLast) {
    // A group name that no system file uses, so only the files written here add options.
    const fs::path dir = fs::temp_directory_path() / ("maint-file-order-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string group = "maint-order-test";
    // Each file gives two lines, user then port. The expected list below depends on this pairing.
    const auto write = [&](const char* name, const std::string& user) {
        std::ofstream(dir / name) << "[" << group << "]\nuser=" << user << "\nport=1\n";
        ::chmod((dir / name).c_str(), 0600);
    };
    write("extra.cnf", "extra");
    write("only.cnf", "only");
    // Bit 1 writes ~/.my.cnf, bit 2 adds --defaults-extra-file and bit 4 adds --defaults-file. For
    // example, 6 means extra and defaults file with no ~/.my.cnf.
    for (int combination = 0; combination < 8; ++combination) {
        const bool home = (combination & 1) != 0;
        const bool extra = (combination & 2) != 0;
        const bool only = (combination & 4) != 0;
        SCOPED_TRACE("home " + std::to_string(home) + " extra " + std::to_string(extra) + " only " +
                     std::to_string(only));
        // Each round writes ~/.my.cnf or deletes it, since the file stays in dir between rounds.
        if (home)
            write(".my.cnf", "home");
        else
            fs::remove(dir / ".my.cnf");
        std::vector<std::string> choice;
        if (only) choice.push_back("--defaults-file=" + (dir / "only.cnf").string());
        if (extra) choice.push_back("--defaults-extra-file=" + (dir / "extra.cnf").string());

        testing_support::RunOptions standardRun;
        standardRun.program = "my_print_defaults";
        standardRun.arguments = choice;
        standardRun.arguments.push_back(group);
        // HOME points at dir so my_print_defaults finds dir/.my.cnf; our side is given the same
        // file through userFiles.
        standardRun.setEnvironment = {{"HOME", dir.string()}};
        const auto standard = testing_support::runProgram(standardRun);
        ASSERT_EQ(standard.exitCode, 0) << standard.err;
        std::vector<std::string> standardLines;
        std::istringstream standardText(standard.out);
        for (std::string line; std::getline(standardText, line);) standardLines.push_back(line);

        mysql::SettingsSources sources;
        sources.program = group;
        sources.commandLine = choice;
        sources.userFiles = {dir / ".my.cnf"};
        const std::string printed = mysql::printDefaults(sources);
        // Keeps the text between the first and second line breaks of printDefaults's output, which
        // is where the arguments are, separated by blanks.
        const std::string arguments =
            printed.substr(printed.find('\n') + 1, printed.find('\n', printed.find('\n') + 1) - printed.find('\n') - 1);
        std::vector<std::string> ours;
        std::istringstream ourText(arguments);
        // Splitting at blanks works here because no value holds a blank.
        for (std::string argument; ourText >> argument;) ours.push_back(argument);

        // The extra file's lines last: the one difference.
        std::vector<std::string> expected;
        // First pass: every pair not from the extra file, in the standard order. Second pass: the
        // extra file's pair. This moves only the extra file's pair to the end.
        for (const bool extraLines : {false, true}) {
            for (std::size_t i = 0; i < standardLines.size(); i += 2) {
                if ((standardLines[i] == "--user=extra") != extraLines) continue;
                expected.insert(expected.end(), {standardLines[i], standardLines[i + 1]});
            }
        }
        EXPECT_EQ(ours, expected) << standard.out << printed;
        // The note must be printed exactly when an extra file is given without a defaults file.
        const bool noted =
            printed.find("Note: the file of --defaults-extra-file is read after ~/.my.cnf") != std::string::npos;
        EXPECT_EQ(noted, extra && !only) << printed;
    }
    fs::remove_all(dir);
}

}  // namespace
