// Which settings win: the environment only where nothing else gives a value, the
// option files in their order, then the command line; which keys are errors where; what TLS the wishes add up to.
#include "mysql/settings/settings.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

#include "rtl/exception.h"
#include "tests/mysql/settings_fixture.h"

namespace {

namespace fs = std::filesystem;
using mysql::SslMode;
using settings_test::Settings;

// Only the [client] group is taken here: [mysqld] and [mysqldump] also set port and user, yet 3307
// and admin are expected. The CRLF after "[client]", the blanks around "=" and the "#" and ";"
// comments must not reach any value.
TEST_F(Settings, ReadsTheClientGroupOfMaintenanceCnf) {
    write("maintenance.cnf",
          "# account of the maintenance programs\n"
          "[mysqld]\nport=1111\nuser=mysql\n"
          "[client]\r\n"
          "  host = db.local  # trailing comment\n"
          "; another comment\n"
          "port=3307\n"
          "user='admin'\n"
          "password=\"pa#ss \\\"w\\\\rd\"   # the quotes keep the #\n"
          "default_character_set=cp1251\n"
          "get-server-public-key\n"
          "server-public-key-path=/etc/mysql/key.pem\n"
          "lock_wait_timeout=600\n"
          "socket=/run/other.sock\n"
          "protocol=TCP\n"
          "[mysqldump]\nuser=other\n");
    // The file sets no database, so it must stay empty rather than take some other group's value.
    const auto p = load().params;
    EXPECT_EQ(p.host, "db.local");
    EXPECT_EQ(p.port, 3307);
    EXPECT_EQ(p.user, "admin");
    EXPECT_EQ(p.password, "pa#ss \"w\\rd");
    EXPECT_EQ(p.characterSet, std::optional<std::string>("cp1251"));
    // A key with no value, as get-server-public-key, reads as true.
    EXPECT_TRUE(p.getServerPublicKey);
    EXPECT_EQ(p.serverPublicKeyPath, "/etc/mysql/key.pem");
    // lock_wait_timeout is a count of seconds, and the underscore spelling is the same key as the
    // dashed lock-wait-timeout used in the error texts.
    EXPECT_EQ(p.lockWaitTotal, std::chrono::seconds(600));
    EXPECT_EQ(p.socketPath, "/run/other.sock");
    // The protocol name is matched regardless of case: "TCP" gives Protocol::Tcp.
    EXPECT_EQ(p.protocol, mysql::Protocol::Tcp);
    EXPECT_EQ(p.database, "");
}

// No file is written, so every field falls back to its default; other tests compare against these
// values.
TEST_F(Settings, NoFileGivesTheDefaults) {
    const auto p = load().params;
    EXPECT_EQ(p.host, "localhost");
    EXPECT_EQ(p.port, 3306);
    EXPECT_EQ(p.user, "root");
    EXPECT_EQ(p.password, "");
    EXPECT_EQ(p.socketPath, "/run/mysqld/mysqld.sock");
    EXPECT_EQ(p.protocol, mysql::Protocol::Auto);
    EXPECT_EQ(p.tls.mode, SslMode::Preferred);
    EXPECT_FALSE(p.characterSet.has_value());
    EXPECT_FALSE(p.getServerPublicKey);
    EXPECT_EQ(p.lockWaitTotal, std::chrono::seconds(180));
    // The default packet limit is 16 << 20 = 16777216 bytes.
    EXPECT_EQ(p.maxAllowedPacket, std::size_t{16} << 20);
}

// max-allowed-packet as the clients write it, in a shared group or on the command line.
TEST_F(Settings, MaxAllowedPacketTakesTheClientsSizes) {
    // The suffixes K, M and G multiply by 1024, 1024² and 1024³, in either case: "64k" is 64 ×
    // 1024 = 65536, and "32M" is 32 << 20 = 33554432.
    const std::pair<const char*, std::size_t> cases[] = {
        {"4096", 4096},
        {"4K", 4096},
        {"64k", 65536},
        {"32M", std::size_t{32} << 20},
        {"1G", std::size_t{1} << 30},
        {"1073741824", std::size_t{1} << 30},
    };
    for (const auto& [text, bytes] : cases) {
        // Each round rewrites home.cnf, so only the one value under test stands.
        write("home.cnf", std::string("[client]\nmax_allowed_packet=") + text + "\n");
        EXPECT_EQ(load().params.maxAllowedPacket, bytes) << text;
    }
    // The file spells the key with dashes and asks for 32M; the command line's 1M must win, giving
    // 1 << 20 = 1048576.
    write("home.cnf", "[client]\nmax-allowed-packet=32M\n");
    sources_.commandLine = {"--max-allowed-packet=1M"};
    EXPECT_EQ(load().params.maxAllowedPacket, std::size_t{1} << 20);
    // The accepted range runs from 4096 to 1 << 30 = 1073741824 inclusive. 4095 and 1073741825 lie
    // just outside it, and 2G is 2147483648. The others are refused for their form: a two-letter
    // suffix, no digits, a sign, hex, an unknown suffix, or empty text.
    for (const char* bad : {"4095", "2G", "1073741825", "16MB", "M", "-1", "0x10", "1T", ""}) {
        sources_.commandLine = {std::string("--max-allowed-packet=") + bad};
        // The error quotes the raw text and names the option in its dashed spelling.
        EXPECT_NE(loadError().find("Invalid value '" + std::string(bad) + "' for option 'max-allowed-packet'"),
                  std::string::npos)
            << bad << ": " << loadError();
    }
}

// Environment < files < command line; among the files the later one wins. The
// environment gives only what no file and no option gives, as the standard clients
// take it.
struct PrecedenceCase {
    // This name becomes the case's test name through the lambda given to INSTANTIATE_TEST_SUITE_P.
    std::string name;
    // These variables are handed to the fixture as the case's environment.
    std::map<std::string, std::string> environment;
    // "DIR/" in an argument is replaced by the temporary directory before use.
    std::vector<std::string> commandLine;
    // These are the expected results, compared field by field with the loaded parameters.
    std::string host, user, password, socket;
    std::uint16_t port;
};

// This joins the Settings fixture with the gtest parameter, so each PrecedenceCase runs against
// the same four files.
class Precedence : public Settings, public testing::WithParamInterface<PrecedenceCase> {};

// Each file puts keys in different groups. In system.cnf, host is in [client-server] and port in
// [client-mariadb]. In home.cnf, port is in the program's own [tariffupdate] group, and user is
// also set in [alter], another program's group, whose a-user must never appear. extra.cnf is read
// only when the command line names it.
TEST_P(Precedence, LaterSourcesWin) {
    // With no options, m-host beats system.cnf's s-host and port ends at home.cnf's 1003 over 1002
    // and 1001. That shows the read order: system.cnf, then maintenance.cnf, then home.cnf.
    write("maintenance.cnf", "[client]\nhost=m-host\nport=1001\nuser=m-user\npassword=m-pass\nsocket=/m.sock\n");
    write("system.cnf", "[client-server]\nhost=s-host\n[client-mariadb]\nport=1002\n");
    write("home.cnf", "[client]\nuser=h-user\n[tariffupdate]\nport=1003\n[alter]\nuser=a-user\n");
    write("extra.cnf", "[client]\nhost=x-host\n");
    environment_ = GetParam().environment;
    for (std::string argument : GetParam().commandLine) {
        // replace(at, 3, ...) swaps only the three letters "DIR" and keeps the slash, so
        // "DIR/extra.cnf" becomes the directory followed by "/extra.cnf".
        if (const auto at = argument.find("DIR/"); at != std::string::npos) argument.replace(at, 3, dir_.string());
        sources_.commandLine.push_back(argument);
    }
    const auto p = load().params;
    EXPECT_EQ(p.host, GetParam().host);
    EXPECT_EQ(p.port, GetParam().port);
    EXPECT_EQ(p.user, GetParam().user);
    EXPECT_EQ(p.password, GetParam().password);
    EXPECT_EQ(p.socketPath, GetParam().socket);
}

// With --no-defaults, every environment value shows, while user stays root because no variable
// names a user. With --defaults-file=extra.cnf, only host comes from a file. Empty host, port and
// socket variables count as unset and give the defaults. An empty MYSQL_PWD does not displace the
// files' m-pass. Repeated options: the last one wins.
INSTANTIATE_TEST_SUITE_P(
    Cases, Precedence,
    testing::Values(
        PrecedenceCase{"FilesInOrder", {}, {}, "m-host", "h-user", "m-pass", "/m.sock", 1003},
        PrecedenceCase{"FilesOverEnvironment",
                       {{"MYSQL_HOST", "e-host"}, {"MYSQL_TCP_PORT", "2001"}, {"MYSQL_PWD", "e-pass"},
                        {"MYSQL_UNIX_PORT", "/e.sock"}},
                       {}, "m-host", "h-user", "m-pass", "/m.sock", 1003},
        PrecedenceCase{"EnvironmentWhereNoFileIsRead",
                       {{"MYSQL_HOST", "e-host"}, {"MYSQL_TCP_PORT", "2001"}, {"MYSQL_PWD", "e-pass"},
                        {"MYSQL_UNIX_PORT", "/e.sock"}},
                       {"--no-defaults"}, "e-host", "root", "e-pass", "/e.sock", 2001},
        PrecedenceCase{"EnvironmentFillsWhatTheFilesLeaveOut",
                       {{"MYSQL_HOST", "e-host"}, {"MYSQL_TCP_PORT", "2001"}, {"MYSQL_PWD", "e-pass"},
                        {"MYSQL_UNIX_PORT", "/e.sock"}},
                       {"--defaults-file=DIR/extra.cnf"}, "x-host", "root", "e-pass", "/e.sock", 2001},
        PrecedenceCase{"EmptyVariablesButThePasswordAreUnset",
                       {{"MYSQL_HOST", ""}, {"MYSQL_TCP_PORT", ""}, {"MYSQL_PWD", ""}, {"MYSQL_UNIX_PORT", ""}},
                       {"--no-defaults"}, "localhost", "root", "", "/run/mysqld/mysqld.sock", 3306},
        PrecedenceCase{"EmptyPasswordVariableBelowTheFiles", {{"MYSQL_PWD", ""}},
                       {}, "m-host", "h-user", "m-pass", "/m.sock", 1003},
        PrecedenceCase{"CommandLineOverEverything",
                       {{"MYSQL_HOST", "e-host"}, {"MYSQL_TCP_PORT", "2001"}, {"MYSQL_PWD", "e-pass"},
                        {"MYSQL_UNIX_PORT", "/e.sock"}},
                       {"--host=c-host", "--port=3001", "--user=c-user", "--password=c-pass", "--socket=/c.sock"},
                       "c-host", "c-user", "c-pass", "/c.sock", 3001},
        PrecedenceCase{"LastOnTheCommandLineWins", {}, {"--user=one", "--user=two"},
                       "m-host", "two", "m-pass", "/m.sock", 1003},
        PrecedenceCase{"NoDefaults", {}, {"--no-defaults"}, "localhost", "root", "", "/run/mysqld/mysqld.sock", 3306},
        PrecedenceCase{"DefaultsFileOnly", {}, {"--defaults-file=" + std::string("DIR/home.cnf")},
                       "localhost", "h-user", "", "/run/mysqld/mysqld.sock", 1003},
        PrecedenceCase{"DefaultsExtraFileLast", {}, {"--defaults-extra-file=DIR/extra.cnf"},
                       "x-host", "h-user", "m-pass", "/m.sock", 1003}),
    [](const auto& testCase) { return testCase.param.name; });

// A password read from the settings makes the process non-dumpable; none leaves it so.
TEST_F(Settings, APasswordReadMakesTheProcessNonDumpable) {
    // The child process keeps the change to the dumpable flag out of the test process. The child
    // exits with PR_GET_DUMPABLE's result: 1 when dumpable, 0 when not.
    for (const bool withPassword : {false, true}) {
        write("maintenance.cnf", withPassword ? "[client]\npassword=p\n" : "[client]\nuser=u\n");
        // _exit in the child skips the atexit handlers, so gtest's teardown does not run twice.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_DUMPABLE, 1);  // earlier tests of this process read passwords
            load();
            ::_exit(::prctl(PR_GET_DUMPABLE));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // With a password read, the flag must read 0; without one, it must stay at the 1 the child
        // set.
        EXPECT_EQ(WEXITSTATUS(status), withPassword ? 0 : 1) << "with a password: " << withPassword;
    }
}

// The candidates are tried in list order. "beside" is never written, so it is passed over.
// etc/maintenance.cnf is read, and the existing dir_/maintenance.cnf must add nothing: host stays
// localhost.
TEST_F(Settings, TheFirstMaintenanceCnfFoundIsTheOneRead) {
    fs::create_directories(dir_ / "etc");
    sources_.maintenanceFiles = {dir_ / "beside" / "maintenance.cnf", dir_ / "etc" / "maintenance.cnf",
                                 dir_ / "maintenance.cnf"};
    write("etc/maintenance.cnf", "[client]\nuser=installed\n");
    write("maintenance.cnf", "[client]\nuser=never\nhost=never\n");
    const auto p = load().params;
    EXPECT_EQ(p.user, "installed");
    EXPECT_EQ(p.host, "localhost");
}

// A missing default file is passed over, as the test with no files shows. A missing file named
// explicitly is an error naming it, with either option.
TEST_F(Settings, FilesNamedOnTheCommandLineMustExist) {
    sources_.commandLine = {"--defaults-file=" + (dir_ / "none.cnf").string()};
    EXPECT_NE(loadError().find("none.cnf"), std::string::npos);
    sources_.commandLine = {"--defaults-extra-file=" + (dir_ / "none.cnf").string()};
    EXPECT_NE(loadError().find("none.cnf"), std::string::npos);
}

// Each of the three default files is checked with mode 0620 (group write), 0602 (others write) and
// 0666 (both). Each must be refused with "' may be written" after its path.
TEST_F(Settings, RefusesAFileOthersMayWriteWhereverItIsRead) {
    for (const std::string name : {"maintenance.cnf", "system.cnf", "home.cnf"}) {
        for (mode_t mode : {0620, 0602, 0666}) {
            write(name, "[client]\nhost=evil\n", mode);
            EXPECT_NE(loadError().find((dir_ / name).string() + "' may be written"), std::string::npos)
                << name << " mode " << std::oct << mode;
        }
        // Written again at 0644, with no write bit for group or others, the same file is read.
        write(name, "[client]\nhost=fine\n", 0644);
        EXPECT_EQ(load().params.host, "fine");
    }
}

// The included file is writable by others, so it is left out: host keeps the including file's
// "fine", and exactly one warning names the included path.
TEST_F(Settings, PassesOverAnIncludedFileOthersMayWriteWithAWarning) {
    write("system.cnf", "[client]\nhost=fine\n!include " + (dir_ / "writable.cnf").string() + "\n");
    write("writable.cnf", "[client]\nhost=evil\n", 0666);
    const auto settings = load();
    EXPECT_EQ(settings.params.host, "fine");
    ASSERT_EQ(settings.warnings.size(), 1u);
    EXPECT_NE(settings.warnings[0].find((dir_ / "writable.cnf").string() + "' may be written"), std::string::npos);
}

// A file someone else could have written or put in its place is refused, naming
// it: one owned by another user, or one in a directory that another user owns or
// that group or others may write (a sticky one, as /tmp, aside); also when a link
// leads there. Included, it is passed over with a warning.
TEST_F(Settings, RefusesAFileAnotherUserCouldHavePutThere) {
    constexpr uid_t kNobody = 65534;
    // Each case sets the owner of sub/x.cnf and the owner and mode of its directory, and may reach
    // the file through a symbolic link. An owner of 0 in the table stands for the user running the
    // test.
    struct OwnershipCase {
        const char* name;
        uid_t fileOwner;
        uid_t directoryOwner;
        mode_t directoryMode;
        bool throughALink;
        const char* refusal;  // null: read
    };
    const OwnershipCase cases[] = {
        {"Trusted", 0, 0, 0755, false, nullptr},
        {"FileOfAnotherUser", kNobody, 0, 0755, false, "/sub/x.cnf' belongs to another user (uid 65534)"},
        {"DirectoryOfAnotherUser", 0, kNobody, 0755, false, "/sub', which belongs to another user"},
        {"GroupWritableDirectory", 0, 0, 0775, false, "/sub', which group or others may write"},
        {"WorldWritableDirectory", 0, 0, 0777, false, "/sub', which group or others may write"},
        {"StickyDirectory", 0, 0, 01777, false, nullptr},
        {"LinkIntoAWritableDirectory", 0, 0, 0777, true, "/sub', which group or others may write"},
    };
    const bool root = ::geteuid() == 0;
    for (const OwnershipCase& c : cases) {
        if (!root && (c.fileOwner != 0 || c.directoryOwner != 0)) continue;  // only root gives files away
        const uid_t me = ::geteuid();
        fs::create_directories(dir_ / "sub");
        const fs::path file = write("sub/x.cnf", "[client]\nhost=there\n");
        // A gid of -1 leaves the group unchanged, so only the owner moves.
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner == 0 ? me : c.fileOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown((dir_ / "sub").c_str(), c.directoryOwner == 0 ? me : c.directoryOwner,
                          static_cast<gid_t>(-1)), 0);
        // 01777 is world-writable with the sticky bit and is still accepted. 0775 and 0777 are
        // refused.
        ASSERT_EQ(::chmod((dir_ / "sub").c_str(), c.directoryMode), 0);
        fs::path named = file;
        // The link sits in dir_ but points into sub, so the refusal must cite sub's permissions,
        // not the link's own directory.
        if (c.throughALink) {
            named = dir_ / "link.cnf";
            // Any link left by an earlier round is removed first, because create_symlink fails
            // when the path exists.
            fs::remove(named);
            fs::create_symlink(file, named);
        }
        sources_.maintenanceFiles = {named};
        // An empty error means the load went through, which the refusal == nullptr branch then
        // checks.
        const std::string error = loadError();
        if (c.refusal == nullptr) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(load().params.host, "there") << c.name;
        } else {
            // The error must name the path as it was given, the link when there is one, followed
            // by a quote.
            EXPECT_NE(error.find(named.string() + "'"), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
        // Included, the same file is passed over with a warning.
        write("system.cnf", "[client]\nuser=fine\n!include " + named.string() + "\n");
        // The maintenance list points back to dir_/maintenance.cnf, so the include is the only way
        // to reach x.cnf.
        sources_.maintenanceFiles = {dir_ / "maintenance.cnf"};
        const auto settings = load();
        EXPECT_EQ(settings.params.user, "fine") << c.name;
        EXPECT_EQ(settings.warnings.size(), c.refusal == nullptr ? 0u : 1u) << c.name;
        fs::remove(dir_ / "system.cnf");
        ::chmod((dir_ / "sub").c_str(), 0755);
        fs::remove_all(dir_ / "sub");
    }
}

// A directory where system.cnf should be is refused, not passed over like a missing file.
TEST_F(Settings, RefusesWhatIsNoRegularFile) {
    fs::create_directory(dir_ / "system.cnf");
    EXPECT_NE(loadError().find("system.cnf' is not a regular file"), std::string::npos);
}

// A parent hands the account over on a pipe, leaving no file behind: a pipe named
// on the command line is read to its end; one met among the default files, or
// reached through !include, is not.
TEST_F(Settings, APipeNamedOnTheCommandLineIsReadAndNoOtherIs) {
    struct PipeCase {
        const char* name;
        const char* option;   // the pipe named with it; null: named as the system's file
        bool read;
    };
    const PipeCase cases[] = {
        {"ExtraFile", "--defaults-extra-file=", true},
        {"OnlyFile", "--defaults-file=", true},
        {"SystemFile", nullptr, false},
    };
    // The password is quoted, so its braces, % signs, # and ; must come back unchanged.
    const std::string text = "[client]\nuser=piped\npassword=\"p{{a}}b{%c%} #;\"\n";
    for (const PipeCase& c : cases) {
        int ends[2];
        // The text is written before anyone reads, so it must fit in the pipe's buffer. Closing
        // the write end gives the reader end of file after the text.
        ASSERT_EQ(::pipe(ends), 0);
        ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        ::close(ends[1]);
        // /dev/fd/N opens the pipe's read end by path, as a parent handing it to a child would
        // name it.
        const std::string named = "/dev/fd/" + std::to_string(ends[0]);
        // The previous round's options and system file are reset, so each case names the pipe in
        // one place only.
        sources_.commandLine.clear();
        sources_.systemFiles = {dir_ / "system.cnf"};
        if (c.option != nullptr) {
            sources_.commandLine = {c.option + named};
        } else {
            // Named as a default file, the pipe must be refused as not a regular file, even though
            // its text is valid.
            sources_.systemFiles = {named};
        }
        if (c.read) {
            const auto p = load().params;
            EXPECT_EQ(p.user, "piped") << c.name;
            EXPECT_EQ(p.password, "p{{a}}b{%c%} #;") << c.name;
        } else {
            EXPECT_NE(loadError().find(named + "' is not a regular file"), std::string::npos) << c.name;
        }
        ::close(ends[0]);
    }
    // Included from a file, a pipe is passed over with a warning.
    int ends[2];
    // This pipe's write end is closed at once, so it holds nothing. The include must still be
    // passed over with a warning, not read as an empty file.
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    write("system.cnf", "[client]\nhost=fine\n!include /dev/fd/" + std::to_string(ends[0]) + "\n");
    sources_.commandLine.clear();
    sources_.systemFiles = {dir_ / "system.cnf"};
    const auto settings = load();
    ::close(ends[0]);
    EXPECT_EQ(settings.params.host, "fine");
    ASSERT_EQ(settings.warnings.size(), 1u);
    EXPECT_NE(settings.warnings[0].find("is not a regular file"), std::string::npos) << settings.warnings[0];
}

// maintenance.cnf is 0644 with a password, so others may read it: warning. system.cnf is also 0644
// but has no password: no warning. home.cnf is 0640 with a password in [tariffupdate], so its
// group may read it: warning. The warnings come in read order.
TEST_F(Settings, WarnsOfAPasswordOthersMayRead) {
    write("maintenance.cnf", "[client]\npassword=secret\n", 0644);
    write("system.cnf", "[client]\nhost=h\n", 0644);
    write("home.cnf", "[tariffupdate]\npassword=x\n", 0640);
    const auto warnings = load().warnings;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find((dir_ / "maintenance.cnf").string() + "' holds a password"), std::string::npos);
    EXPECT_NE(warnings[1].find((dir_ / "home.cnf").string()), std::string::npos);
    // At 0600 the password is private. In home.cnf it now sits in [mysqldump], a group this
    // program does not read, so neither file warns.
    write("maintenance.cnf", "[client]\npassword=secret\n", 0600);
    write("home.cnf", "[mysqldump]\npassword=x\n", 0644);
    EXPECT_TRUE(load().warnings.empty());
}

// What an unknown or unusable key means depends on where it stands.
struct KeyCase {
    std::string file;         // home.cnf's text
    std::string errorNaming;  // "" when it loads
};

// This joins the fixture with a KeyCase, whose text is written to home.cnf.
class Keys : public Settings, public testing::WithParamInterface<KeyCase> {};

// An expected error must name both the key and the place, "home.cnf line".
TEST_P(Keys, UnknownInTheProgramsGroupOrUnusableTlsIsAnError) {
    write("home.cnf", GetParam().file);
    const std::string error = loadError();
    if (GetParam().errorNaming.empty()) {
        EXPECT_EQ(error, "");
    } else {
        EXPECT_NE(error.find(GetParam().errorNaming), std::string::npos) << error;
        EXPECT_NE(error.find("home.cnf line"), std::string::npos) << error;
    }
}

// The interactive client's keys in [client] and the shared groups load. Unknown keys in other
// programs' groups are passed over. In [tariffupdate], matched regardless of case, unknown keys
// and database are errors unless prefixed loose-. Unusable TLS keys fail even with loose-,
// reported dashed. Values are checked: port 33o6 has a letter and 70000 exceeds 65535; protocol
// pipe is known but refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Keys,
    testing::Values(KeyCase{"[client]\nauto-rehash\ndatabase=x\nprompt=\\u>\n", ""},
                    KeyCase{"[client-server]\nsocket=/s\n[client-mariadb]\nno-beep\n", ""},
                    KeyCase{"[mysql]\nfrobnicate\n[alter]\nfrobnicate\n", ""},
                    KeyCase{"[tariffupdate]\nfrobnicate=1\n", "Unknown option 'frobnicate'"},
                    KeyCase{"[TariffUpdate]\ndatabase=baza\n", "Unknown option 'database'"},
                    KeyCase{"[tariffupdate]\nloose-frobnicate=1\nloose_host=h\n", ""},
                    KeyCase{"[client]\nssl-crl=/crl.pem\n", "TLS option 'ssl-crl'"},
                    KeyCase{"[client]\nloose-ssl-fp=AB:CD\n", "TLS option 'ssl-fp'"},
                    KeyCase{"[client]\ntls_ciphersuites=X\n", "TLS option 'tls-ciphersuites'"},
                    KeyCase{"[client]\nport=33o6\n", "Invalid port '33o6'"},
                    KeyCase{"[client]\nport=70000\n", "Invalid port '70000'"},
                    KeyCase{"[client]\nprotocol=pipe\n", "Protocol 'pipe'"},
                    KeyCase{"[client]\nprotocol=udp\n", "Unknown protocol 'udp'"},
                    KeyCase{"[client]\nssl-mode=STRICT\n", "Unknown ssl-mode 'STRICT'"},
                    KeyCase{"[client]\nssl=maybe\n", "Invalid value 'maybe'"},
                    KeyCase{"[tariffupdate]\nlock-wait-timeout=0\n", "Invalid value '0' for option 'lock-wait-timeout'"},
                    KeyCase{"[tariffupdate]\nlock_wait_timeout=5m\n", "Invalid value '5m' for option 'lock-wait-timeout'"},
                    KeyCase{"[client]\nhost\n", "Option 'host' needs a value"},
                    KeyCase{"[client]\nskip-ssl=1\n", "Option 'skip-ssl' takes no value"},
                    KeyCase{"[client]\nbad line\n[tariffupdate]\nskip-host\n", "Unknown option 'skip-host'"}));

// On the command line there is no file and line to cite, so "(command line)" stands in their
// place.
TEST_F(Settings, UnknownCommandLineOptionIsAnError) {
    sources_.commandLine = {"--frobnicate"};
    EXPECT_NE(loadError().find("Unknown option 'frobnicate' (command line)"), std::string::npos);
}

// The TLS wishes, wherever they come from, add up to one mode.
struct TlsCase {
    // These arguments are given with no option files written.
    std::vector<std::string> commandLine;
    SslMode expected;
};

class Tls : public Settings, public testing::WithParamInterface<TlsCase> {};

// Each case gives only the command line; the mode is what all its TLS options add up to.
TEST_P(Tls, WishesAddUpToOneMode) {
    sources_.commandLine = GetParam().commandLine;
    EXPECT_EQ(load().params.tls.mode, GetParam().expected);
}

// An explicit ssl-mode, matched regardless of case, outweighs a later --ssl: VERIFY_CA plus --ssl
// stays VerifyCa. --ssl-verify-server-cert raises any mode to VerifyIdentity, and turning it off
// again falls back to Preferred. A CA alone means VerifyCa, but --ssl lowers that to Required, and
// PREFERRED keeps Preferred. A certificate, a cipher or a TLS version each ask for Required.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tls,
    testing::Values(TlsCase{{}, SslMode::Preferred},
                    TlsCase{{"--ssl"}, SslMode::Required},
                    TlsCase{{"--ssl=1"}, SslMode::Required},
                    TlsCase{{"--ssl=0"}, SslMode::Disabled},
                    TlsCase{{"--ssl", "--ssl=0"}, SslMode::Disabled},
                    TlsCase{{"--ssl-verify-server-cert"}, SslMode::VerifyIdentity},
                    TlsCase{{"--ssl", "--ssl-verify-server-cert"}, SslMode::VerifyIdentity},
                    TlsCase{{"--ssl-verify-server-cert", "--ssl-verify-server-cert=0"}, SslMode::Preferred},
                    TlsCase{{"--ssl-mode=disabled"}, SslMode::Disabled},
                    TlsCase{{"--ssl-mode=PREFERRED"}, SslMode::Preferred},
                    TlsCase{{"--ssl-mode=REQUIRED"}, SslMode::Required},
                    TlsCase{{"--ssl-mode=VERIFY_CA"}, SslMode::VerifyCa},
                    TlsCase{{"--ssl-mode=VERIFY_IDENTITY"}, SslMode::VerifyIdentity},
                    TlsCase{{"--ssl-mode=VERIFY_CA", "--ssl"}, SslMode::VerifyCa},
                    TlsCase{{"--ssl-mode=REQUIRED", "--ssl-verify-server-cert"}, SslMode::VerifyIdentity},
                    TlsCase{{"--ssl-mode=REQUIRED", "--ssl-mode=DISABLED"}, SslMode::Disabled},
                    TlsCase{{"--ssl-ca=/ca.pem"}, SslMode::VerifyCa},
                    TlsCase{{"--ssl-capath=/certs"}, SslMode::VerifyCa},
                    TlsCase{{"--ssl-ca=/ca.pem", "--ssl"}, SslMode::Required},
                    TlsCase{{"--ssl-ca=/ca.pem", "--ssl-mode=PREFERRED"}, SslMode::Preferred},
                    TlsCase{{"--ssl-cert=/c.pem", "--ssl-key=/k.pem"}, SslMode::Required},
                    TlsCase{{"--ssl-cipher=ECDHE-RSA-AES256-GCM-SHA384"}, SslMode::Required},
                    TlsCase{{"--tls-version=TLSv1.3"}, SslMode::Required}));

// The paths, the cipher and the version list are passed on verbatim, and ssl_ca and tls_version in
// underscore spelling are accepted.
TEST_F(Settings, TlsFilesAndVersionsArePassedOn) {
    write("home.cnf",
          "[client]\nssl_ca=/ca.pem\nssl-capath=/certs\nssl-cert=/c.pem\nssl-key=/k.pem\n"
          "ssl-cipher=AES256\ntls_version=TLSv1.2,TLSv1.3\n");
    const auto tls = load().params.tls;
    EXPECT_EQ(tls.ca, "/ca.pem");
    EXPECT_EQ(tls.caPath, "/certs");
    EXPECT_EQ(tls.cert, "/c.pem");
    EXPECT_EQ(tls.key, "/k.pem");
    EXPECT_EQ(tls.cipher, "AES256");
    EXPECT_EQ(tls.tlsVersion, "TLSv1.2,TLSv1.3");
}

// Verification asked for in a file and TLS turned off on the command line conflict. The result is
// an error naming the verification option, not one wish silently winning.
TEST_F(Settings, VerificationWithTlsTurnedOffIsAnError) {
    write("home.cnf", "[client]\nssl-verify-server-cert\n");
    sources_.commandLine = {"--skip-ssl"};
    EXPECT_NE(loadError().find("ssl-verify-server-cert"), std::string::npos);
}

// The shared groups of the system's files are the interactive client's: their
// character set is not the programs' (their text is Windows-1251).
struct CharsetCase {
    std::string file;
    std::string text;
    std::vector<std::string> commandLine;
    std::optional<std::string> expected;
};

class CharacterSet : public Settings, public testing::WithParamInterface<CharsetCase> {};

// extra.cnf is always written with latin1, but it counts only when the command line names it.
TEST_P(CharacterSet, OnlyTheProgramsOwnSettingsNameIt) {
    write(GetParam().file, GetParam().text);
    write("extra.cnf", "[client]\ndefault-character-set=latin1\n");
    for (std::string argument : GetParam().commandLine) {
        if (const auto at = argument.find("DIR/"); at != std::string::npos) argument.replace(at, 3, dir_.string());
        sources_.commandLine.push_back(argument);
    }
    EXPECT_EQ(load().params.characterSet, GetParam().expected);
}

// [client] in system.cnf and [client-mariadb] in home.cnf name no character set for the program.
// maintenance.cnf's [client], the [tariffupdate] group and the command line do. A file named by
// --defaults-extra-file or --defaults-file also counts, and gives latin1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterSet,
    testing::Values(
        CharsetCase{"system.cnf", "[client]\ndefault-character-set=utf8mb4\n", {}, std::nullopt},
        CharsetCase{"home.cnf", "[client-mariadb]\ndefault-character-set=utf8mb4\n", {}, std::nullopt},
        CharsetCase{"maintenance.cnf", "[client]\ndefault-character-set=cp1251\n", {}, "cp1251"},
        CharsetCase{"home.cnf", "[tariffupdate]\ndefault-character-set=cp1251\n", {}, "cp1251"},
        CharsetCase{"system.cnf", "[client]\ndefault-character-set=utf8mb4\n",
                    {"--default-character-set=cp1251"}, "cp1251"},
        CharsetCase{"system.cnf", "[client]\n", {"--defaults-extra-file=DIR/extra.cnf"}, "latin1"},
        CharsetCase{"system.cnf", "[client]\n", {"--defaults-file=DIR/extra.cnf"}, "latin1"}));

// The counter shows the prompt runs once per bare password: once for --password, once for the
// file's bare key. --password=given needs no prompt, so the count is 2.
TEST_F(Settings, APasswordWithoutValueIsAskedFor) {
    int asked = 0;
    sources_.askPassword = [&asked] {
        ++asked;
        return std::string("typed");
    };
    sources_.commandLine = {"--password"};
    EXPECT_EQ(load().params.password, "typed");
    write("home.cnf", "[client]\npassword\n");
    sources_.commandLine = {};
    EXPECT_EQ(load().params.password, "typed");
    sources_.commandLine = {"--password=given"};
    EXPECT_EQ(load().params.password, "given");
    EXPECT_EQ(asked, 2);
    // With no prompt available, a bare --password is an error, not an empty password.
    sources_.askPassword = nullptr;
    sources_.commandLine = {"--password"};
    EXPECT_NE(loadError(), "");
}

// Arguments follow the read order and include only the program's groups, so [mysqld]'s port=1 is
// absent. Each password value, loose_password too, prints as *****. A bare --password has no value
// to hide. Every argument ends with a space. A missing system.cnf is listed as "(none)".
TEST_F(Settings, PrintDefaultsShowsTheFilesThenTheCommandLineWithPasswordsMasked) {
    write("maintenance.cnf", "[client]\nuser=m\npassword=secret\n[mysqld]\nport=1\n");
    write("home.cnf", "[tariffupdate]\nloose_password = \"x y\"\nhost=h\n");
    sources_.commandLine = {"--port=5", "--password"};
    const std::string d = dir_.string();
    EXPECT_EQ(mysql::printDefaults(sources_),
              "tariffupdate would have been started with the following arguments:\n"
              "--user=m --password=***** --loose_password=***** --host=h --port=5 --password \n"
              "Files read, later ones winning: " + d + "/system.cnf (none), " + d + "/maintenance.cnf, " + d +
                  "/home.cnf, then the command line.\n");
    // With --no-defaults, no file is listed, and the option itself is not among the arguments.
    sources_.commandLine = {"--no-defaults", "--user=x"};
    EXPECT_EQ(mysql::printDefaults(sources_),
              "tariffupdate would have been started with the following arguments:\n--user=x \n"
              "Files read: none; then the command line.\n");
}

// no-backup is the program's own setting: only its group sets it; elsewhere it is
// another client's key and passed over.
struct NoBackupCase {
    const char* file;
    bool noBackup;
    // An empty errorNaming marks a case that must load.
    const char* errorNaming;
};

class NoBackup : public Settings, public testing::WithParamInterface<NoBackupCase> {};

TEST_P(NoBackup, OnlyTheProgramsGroupSetsIt) {
    write("home.cnf", GetParam().file);
    // A case that expects an error stops after checking it.
    if (*GetParam().errorNaming != '\0') {
        EXPECT_NE(loadError().find(GetParam().errorNaming), std::string::npos) << loadError();
        return;
    }
    EXPECT_EQ(load().noBackup, GetParam().noBackup);
}

// no-backup is a bare key, or takes 1 or 0, and the last setting in the group wins. In [client] or
// [alter] it is passed over. A value such as maybe is an error.
INSTANTIATE_TEST_SUITE_P(Cases, NoBackup,
                         testing::Values(NoBackupCase{"", false, ""},
                                         NoBackupCase{"[tariffupdate]\nno-backup\n", true, ""},
                                         NoBackupCase{"[tariffupdate]\nno_backup=1\n", true, ""},
                                         NoBackupCase{"[tariffupdate]\nno-backup\nno-backup=0\n", false, ""},
                                         NoBackupCase{"[client]\nno-backup\n", false, ""},
                                         NoBackupCase{"[alter]\nno-backup\n", false, ""},
                                         NoBackupCase{"[tariffupdate]\nno-backup=maybe\n", false,
                                                      "Invalid value 'maybe'"}));

// The directory must hold a file with this program's name, as read from /proc/self/exe.
TEST(ExecutableDirectory, IsWhereThisTestProgramLives) {
    const auto dir = mysql::executableDirectory();
    EXPECT_TRUE(fs::exists(dir / fs::path(fs::read_symlink("/proc/self/exe")).filename()));
}

}  // namespace
