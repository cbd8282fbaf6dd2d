// Which settings win: the environment only where nothing else gives a value, the
// option files in their order, then the command line; which keys are errors where; what TLS the wishes add up to.
#include "mysql/settings/settings.h"

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <map>
#include <optional>

#include "mysql/settings/connect_options.h"
#include "rtl/exception.h"

namespace {

namespace fs = std::filesystem;
using mysql::SslMode;

// A fresh directory holding maintenance.cnf, a stand-in for the system's shared
// files (system.cnf, read before it) and the home directory's (home.cnf, read
// after it), and the settings' sources pointed at them with an environment of the
// test's own.
class Settings : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("maint-settings-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        sources_.program = "tariffupdate";
        sources_.systemFiles = {dir_ / "system.cnf"};
        sources_.maintenanceFiles = {dir_ / "maintenance.cnf"};
        sources_.userFiles = {dir_ / "home.cnf"};
        sources_.environment = [this](const char* name) -> const char* {
            const auto found = environment_.find(name);
            return found == environment_.end() ? nullptr : found->second.c_str();
        };
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& text, mode_t mode = 0600) {
        const fs::path file = dir_ / name;
        std::ofstream(file, std::ios::binary) << text;
        ::chmod(file.c_str(), mode);
        return file;
    }
    mysql::Settings load() { return mysql::loadSettings(sources_); }
    // The message of the error loading fails with; "" when it succeeds.
    std::string loadError() {
        try {
            load();
        } catch (const rtl::Exception& error) {
            return error.message();
        }
        return "";
    }

    fs::path dir_;
    mysql::SettingsSources sources_;
    std::map<std::string, std::string> environment_;
};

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
    const auto p = load().params;
    EXPECT_EQ(p.host, "db.local");
    EXPECT_EQ(p.port, 3307);
    EXPECT_EQ(p.user, "admin");
    EXPECT_EQ(p.password, "pa#ss \"w\\rd");
    EXPECT_EQ(p.characterSet, std::optional<std::string>("cp1251"));
    EXPECT_TRUE(p.getServerPublicKey);
    EXPECT_EQ(p.serverPublicKeyPath, "/etc/mysql/key.pem");
    EXPECT_EQ(p.lockWaitTotal, std::chrono::seconds(600));
    EXPECT_EQ(p.socketPath, "/run/other.sock");
    EXPECT_EQ(p.protocol, mysql::Protocol::Tcp);
    EXPECT_EQ(p.database, "");
}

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
}

// Environment < files < command line; among the files the later one wins. The
// environment gives only what no file and no option gives, as the standard clients
// take it.
struct PrecedenceCase {
    std::string name;
    std::map<std::string, std::string> environment;
    std::vector<std::string> commandLine;
    std::string host, user, password, socket;
    std::uint16_t port;
};

class Precedence : public Settings, public testing::WithParamInterface<PrecedenceCase> {};

TEST_P(Precedence, LaterSourcesWin) {
    write("maintenance.cnf", "[client]\nhost=m-host\nport=1001\nuser=m-user\npassword=m-pass\nsocket=/m.sock\n");
    write("system.cnf", "[client-server]\nhost=s-host\n[client-mariadb]\nport=1002\n");
    write("home.cnf", "[client]\nuser=h-user\n[tariffupdate]\nport=1003\n[alter]\nuser=a-user\n");
    write("extra.cnf", "[client]\nhost=x-host\n");
    environment_ = GetParam().environment;
    for (std::string argument : GetParam().commandLine) {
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
    for (const bool withPassword : {false, true}) {
        write("maintenance.cnf", withPassword ? "[client]\npassword=p\n" : "[client]\nuser=u\n");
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
        EXPECT_EQ(WEXITSTATUS(status), withPassword ? 0 : 1) << "with a password: " << withPassword;
    }
}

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

TEST_F(Settings, FilesNamedOnTheCommandLineMustExist) {
    sources_.commandLine = {"--defaults-file=" + (dir_ / "none.cnf").string()};
    EXPECT_NE(loadError().find("none.cnf"), std::string::npos);
    sources_.commandLine = {"--defaults-extra-file=" + (dir_ / "none.cnf").string()};
    EXPECT_NE(loadError().find("none.cnf"), std::string::npos);
}

TEST_F(Settings, RefusesAFileOthersMayWriteWhereverItIsRead) {
    for (const std::string name : {"maintenance.cnf", "system.cnf", "home.cnf"}) {
        for (mode_t mode : {0620, 0602, 0666}) {
            write(name, "[client]\nhost=evil\n", mode);
            EXPECT_NE(loadError().find((dir_ / name).string() + "' may be written"), std::string::npos)
                << name << " mode " << std::oct << mode;
        }
        write(name, "[client]\nhost=fine\n", 0644);
        EXPECT_EQ(load().params.host, "fine");
    }
}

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
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner == 0 ? me : c.fileOwner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chown((dir_ / "sub").c_str(), c.directoryOwner == 0 ? me : c.directoryOwner,
                          static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(::chmod((dir_ / "sub").c_str(), c.directoryMode), 0);
        fs::path named = file;
        if (c.throughALink) {
            named = dir_ / "link.cnf";
            fs::remove(named);
            fs::create_symlink(file, named);
        }
        sources_.maintenanceFiles = {named};
        const std::string error = loadError();
        if (c.refusal == nullptr) {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(load().params.host, "there") << c.name;
        } else {
            EXPECT_NE(error.find(named.string() + "'"), std::string::npos) << c.name << ": " << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
        // Included, the same file is passed over with a warning.
        write("system.cnf", "[client]\nuser=fine\n!include " + named.string() + "\n");
        sources_.maintenanceFiles = {dir_ / "maintenance.cnf"};
        const auto settings = load();
        EXPECT_EQ(settings.params.user, "fine") << c.name;
        EXPECT_EQ(settings.warnings.size(), c.refusal == nullptr ? 0u : 1u) << c.name;
        fs::remove(dir_ / "system.cnf");
        ::chmod((dir_ / "sub").c_str(), 0755);
        fs::remove_all(dir_ / "sub");
    }
}

// A link someone else owns can be pointed elsewhere between any check and any
// read: one met anywhere on the way to the file refuses it.
TEST_F(Settings, RefusesALinkAnotherUserOwns) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives links away";
    constexpr uid_t kNobody = 65534;
    struct LinkCase {
        const char* name;
        const char* named;        // under the test's directory
        uid_t fileLinkOwner;      // of file.cnf -> sub/x.cnf
        uid_t directoryLinkOwner; // of dir -> sub
        uid_t chainLinkOwner;     // of chain.cnf -> file.cnf
        const char* refusal;      // null: read
    };
    const LinkCase cases[] = {
        {"OwnLink", "file.cnf", 0, 0, 0, nullptr},
        {"OwnLinkToADirectory", "dir/x.cnf", 0, 0, 0, nullptr},
        {"LinkOfAnotherUser", "file.cnf", kNobody, 0, 0, "/file.cnf', which belongs to another user (uid 65534)"},
        {"DirectoryLinkOfAnotherUser", "dir/x.cnf", 0, kNobody, 0, "/dir', which belongs to another user"},
        {"LinkOfAnotherUserFurtherOn", "chain.cnf", kNobody, 0, 0, "/file.cnf', which belongs to another user"},
        {"OwnLinksAllTheWay", "chain.cnf", 0, 0, 0, nullptr},
        {"FirstLinkOfAnotherUser", "chain.cnf", 0, 0, kNobody, "/chain.cnf', which belongs to another user"},
    };
    fs::create_directories(dir_ / "sub");
    write("sub/x.cnf", "[client]\nhost=there\n");
    for (const LinkCase& c : cases) {
        const auto link = [&](const char* name, const fs::path& target, uid_t owner) {
            fs::remove(dir_ / name);
            fs::create_symlink(target, dir_ / name);
            ASSERT_EQ(::lchown((dir_ / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
        };
        link("file.cnf", dir_ / "sub" / "x.cnf", c.fileLinkOwner);
        link("dir", "sub", c.directoryLinkOwner);
        link("chain.cnf", "file.cnf", c.chainLinkOwner);
        sources_.maintenanceFiles = {dir_ / c.named};
        const std::string error = loadError();
        if (c.refusal == nullptr) {
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_NE(error.find("is reached through the link '" + dir_.string()), std::string::npos)
                << c.name << ": " << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
    }
}

// The file checked is the file read: a link flipped between a file that may be
// used and one that may not, while the settings are read again and again, never
// gets the second one's settings through.
TEST_F(Settings, AFileSwappedWhileReadIsNeverTakenUnchecked) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
    const fs::path good = write("good.cnf", "[client]\nhost=good\n");
    const fs::path bad = write("bad.cnf", "[client]\nhost=bad\n", 0644);
    ASSERT_EQ(::chown(bad.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    const fs::path named = dir_ / "named.cnf";
    fs::create_symlink(good, named);
    std::atomic<bool> done = false;
    std::thread flipper([&] {
        for (bool toBad = true; !done; toBad = !toBad) {
            const fs::path next = dir_ / "next.cnf";
            fs::remove(next);
            fs::create_symlink(toBad ? bad : good, next);
            fs::rename(next, named);
        }
    });
    sources_.maintenanceFiles = {named};
    int good_ = 0, refused = 0, bad_ = 0;
    for (int i = 0; i < 3000; ++i) {
        try {
            const std::string host = load().params.host;
            (host == "good" ? good_ : bad_)++;
        } catch (const rtl::Exception&) {
            refused++;
        }
    }
    done = true;
    flipper.join();
    EXPECT_EQ(bad_, 0) << good_ << " read as they should be, " << refused << " refused";
}

TEST_F(Settings, RefusesWhatIsNoRegularFile) {
    fs::create_directory(dir_ / "system.cnf");
    EXPECT_NE(loadError().find("system.cnf' is not a regular file"), std::string::npos);
}

TEST_F(Settings, WarnsOfAPasswordOthersMayRead) {
    write("maintenance.cnf", "[client]\npassword=secret\n", 0644);
    write("system.cnf", "[client]\nhost=h\n", 0644);
    write("home.cnf", "[tariffupdate]\npassword=x\n", 0640);
    const auto warnings = load().warnings;
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find((dir_ / "maintenance.cnf").string() + "' holds a password"), std::string::npos);
    EXPECT_NE(warnings[1].find((dir_ / "home.cnf").string()), std::string::npos);
    write("maintenance.cnf", "[client]\npassword=secret\n", 0600);
    write("home.cnf", "[mysqldump]\npassword=x\n", 0644);
    EXPECT_TRUE(load().warnings.empty());
}

// What an unknown or unusable key means depends on where it stands.
struct KeyCase {
    std::string file;         // home.cnf's text
    std::string errorNaming;  // "" when it loads
};

class Keys : public Settings, public testing::WithParamInterface<KeyCase> {};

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

TEST_F(Settings, UnknownCommandLineOptionIsAnError) {
    sources_.commandLine = {"--frobnicate"};
    EXPECT_NE(loadError().find("Unknown option 'frobnicate' (command line)"), std::string::npos);
}

// The TLS wishes, wherever they come from, add up to one mode.
struct TlsCase {
    std::vector<std::string> commandLine;
    SslMode expected;
};

class Tls : public Settings, public testing::WithParamInterface<TlsCase> {};

TEST_P(Tls, WishesAddUpToOneMode) {
    sources_.commandLine = GetParam().commandLine;
    EXPECT_EQ(load().params.tls.mode, GetParam().expected);
}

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

TEST_P(CharacterSet, OnlyTheProgramsOwnSettingsNameIt) {
    write(GetParam().file, GetParam().text);
    write("extra.cnf", "[client]\ndefault-character-set=latin1\n");
    for (std::string argument : GetParam().commandLine) {
        if (const auto at = argument.find("DIR/"); at != std::string::npos) argument.replace(at, 3, dir_.string());
        sources_.commandLine.push_back(argument);
    }
    EXPECT_EQ(load().params.characterSet, GetParam().expected);
}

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
    sources_.askPassword = nullptr;
    sources_.commandLine = {"--password"};
    EXPECT_NE(loadError(), "");
}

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
    sources_.commandLine = {"--no-defaults", "--user=x"};
    EXPECT_EQ(mysql::printDefaults(sources_),
              "tariffupdate would have been started with the following arguments:\n--user=x \n"
              "Files read: none; then the command line.\n");
}

// --print-defaults warns as a run does, in the run's words.
TEST_F(Settings, PrintDefaultsGivesTheWarningsOfARun) {
    struct WarningCase {
        const char* name;
        const char* maintenance;
        mode_t mode;
        const char* system;
        std::vector<std::string> warnings;  // DIR stands for the test's directory
    };
    const WarningCase cases[] = {
        {"None", "[client]\npassword=p\n", 0600, "[client]\n", {}},
        {"ReadablePassword", "[client]\npassword=p\n", 0644, "[client]\n",
         {"Settings file 'DIR/maintenance.cnf' holds a password and may be read by group or others (chmod 600)"}},
        {"IncludedFilePassedOver", "[client]\n", 0600, "[client]\n!include DIR/writable.cnf\n",
         {"Settings file 'DIR/writable.cnf' may be written by group or others; refusing to use it (chmod 600)"}},
    };
    write("writable.cnf", "[client]\nhost=elsewhere\n", 0666);
    for (const WarningCase& c : cases) {
        write("maintenance.cnf", c.maintenance, c.mode);
        std::string system = c.system;
        if (const auto at = system.find("DIR"); at != std::string::npos) system.replace(at, 3, dir_.string());
        write("system.cnf", system);
        const auto run = load().warnings;
        std::vector<std::string> expected;
        for (std::string warning : c.warnings) {
            warning.replace(warning.find("DIR"), 3, dir_.string());
            expected.push_back(warning);
        }
        EXPECT_EQ(run, expected) << c.name;
        std::string printedWarnings;
        const std::string printed = mysql::printDefaults(sources_);
        for (auto at = printed.find("Warning: "); at != std::string::npos; at = printed.find("Warning: ", at + 1)) {
            printedWarnings += printed.substr(at, printed.find('\n', at) + 1 - at);
        }
        std::string wanted;
        for (const auto& warning : expected) wanted += "Warning: " + warning + "\n";
        EXPECT_EQ(printedWarnings, wanted) << c.name;
    }
}

// The program's own file outranks the system's client files: Debian's
// /etc/mysql/my.cnf names the socket in [client-server], and a socket in
// maintenance.cnf must still be the one used. The user's own file comes after it.
TEST_F(Settings, TheProgramsFileOutranksTheSystemsAndTheUsersOutranksIt) {
    struct SocketCase {
        const char* name;
        const char* maintenance;
        const char* home;
        const char* socket;
    };
    const SocketCase cases[] = {
        {"SystemAlone", "", "", "/run/mysqld/mysqld.sock"},
        {"MaintenanceCnfOverDebians", "[client]\nsocket=/run/other/mysqld.sock\n", "", "/run/other/mysqld.sock"},
        {"ProgramsGroupOverDebians", "[tariffupdate]\nsocket=/run/own/mysqld.sock\n", "", "/run/own/mysqld.sock"},
        {"UsersFileOverMaintenanceCnf", "[client]\nsocket=/run/other/mysqld.sock\n",
         "[client]\nsocket=/home/me/mysqld.sock\n", "/home/me/mysqld.sock"},
    };
    fs::create_directories(dir_ / "conf.d");
    write("conf.d/50-client.cnf", "[client]\ndefault-character-set = utf8mb4\n");
    // Debian's my.cnf as MariaDB's package ships it.
    write("system.cnf", "[client-server]\n# Port or socket location where to connect\n# port = 3306\n"
                        "socket = /run/mysqld/mysqld.sock\n\n!includedir " + (dir_ / "conf.d").string() + "/\n");
    for (const SocketCase& c : cases) {
        write("maintenance.cnf", c.maintenance);
        write("home.cnf", c.home);
        EXPECT_EQ(load().params.socketPath, c.socket) << c.name;
    }
}

TEST(ProcessSettings, ReadTheSystemsFilesThenMaintenanceCnfThenTheUsers) {
    const mysql::SettingsSources sources = mysql::processSources();
    EXPECT_EQ(sources.systemFiles, (std::vector<fs::path>{"/etc/my.cnf", "/etc/mysql/my.cnf"}));
    ASSERT_FALSE(sources.maintenanceFiles.empty());
    EXPECT_EQ(sources.maintenanceFiles.front(), mysql::executableDirectory() / "maintenance.cnf");
    if (const char* home = std::getenv("HOME"); home && *home) {
        EXPECT_EQ(sources.userFiles, std::vector<fs::path>{fs::path(home) / ".my.cnf"});
    }
}

// As the mariadb client takes them: a port on the command line means TCP, a
// socket there the socket, and the last of them and --protocol wins; a port from a
// file or the environment leaves the choice to the host.
TEST_F(Settings, ThePortOrSocketOfTheCommandLineChoosesTheTransport) {
    using mysql::Protocol;
    struct TransportCase {
        const char* name;
        const char* file;
        std::map<std::string, std::string> environment;
        std::vector<std::string> commandLine;
        Protocol protocol;
    };
    const TransportCase cases[] = {
        {"Nothing", "", {}, {}, Protocol::Auto},
        {"PortAlone", "", {}, {"--port=3307"}, Protocol::Tcp},
        {"LocalhostThenPort", "", {}, {"--host=localhost", "--port=3307"}, Protocol::Tcp},
        {"PortThenLocalhost", "", {}, {"--port=3307", "--host=localhost"}, Protocol::Tcp},
        {"PortWithASocketInAFile", "[client]\nsocket=/run/a.sock\n", {}, {"--port=3307"}, Protocol::Tcp},
        {"PortWithProtocolSocketInAFile", "[client]\nprotocol=socket\n", {}, {"--port=3307"}, Protocol::Tcp},
        {"PortInAFile", "[client]\nport=3307\n", {}, {}, Protocol::Auto},
        {"PortInTheEnvironment", "", {{"MYSQL_TCP_PORT", "3307"}}, {}, Protocol::Auto},
        {"SocketAfterPort", "", {}, {"--port=3307", "--socket=/run/a.sock"}, Protocol::Socket},
        {"PortAfterSocket", "", {}, {"--socket=/run/a.sock", "--port=3307"}, Protocol::Tcp},
        {"ProtocolAfterPort", "", {}, {"--port=3307", "--protocol=socket"}, Protocol::Socket},
        {"PortAfterProtocol", "", {}, {"--protocol=socket", "--port=3307"}, Protocol::Tcp},
    };
    for (const TransportCase& c : cases) {
        write("maintenance.cnf", c.file);
        environment_ = c.environment;
        sources_.commandLine = c.commandLine;
        EXPECT_EQ(load().params.protocol, c.protocol) << c.name;
    }
}

// With no user set anywhere the login name is sent, as the clients send it; root's
// is root. A child process takes another user's identity to show it.
TEST_F(Settings, NoUserMeansTheLoginName) {
    EXPECT_EQ(load().params.user, ::geteuid() == 0 ? "root" : mysql::loginName());
    write("maintenance.cnf", "[client]\nuser=\n");
    EXPECT_EQ(load().params.user, mysql::loginName());
    if (::geteuid() != 0) GTEST_SKIP() << "only root can take another user's identity";
    fs::remove(dir_ / "maintenance.cnf");
    ::chmod(dir_.c_str(), 0755);
    const passwd* nobody = ::getpwuid(65534);
    ASSERT_NE(nobody, nullptr);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe[0]);
        // getlogin() names the login of a controlling terminal; the test must not
        // depend on one, so the child has none.
        ::setsid();
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
        // The clients ask getlogin() first, which also follows the audit login id
        // of the session (/proc/self/loginuid) where the system keeps one.
        const char* login = ::getlogin();
        const std::string user = load().params.user + "\n" + (login != nullptr ? login : nobody->pw_name);
        (void)!::write(pipe[1], user.data(), user.size());
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string user;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) user.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto lineEnd = user.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << user;
    EXPECT_EQ(user.substr(0, lineEnd), user.substr(lineEnd + 1));
}

// A refused login's advice names where the user and the password came from.
TEST_F(Settings, TellsWhereTheAccountCameFrom) {
    struct OriginCase {
        const char* name;
        const char* maintenance;
        const char* home;
        std::map<std::string, std::string> environment;
        std::vector<std::string> commandLine;
        const char* origins;  // DIR stands for the test's directory
    };
    const OriginCase cases[] = {
        {"Nothing", "", "", {}, {}, "user USER from the login name, no password set anywhere"},
        {"MaintenanceCnf", "[client]\nuser=maint\npassword=x\n", "", {}, {},
         "user maint from DIR/maintenance.cnf line 2, password from DIR/maintenance.cnf line 3"},
        {"PasswordFromTheUsersFile", "[client]\nuser=maint\n", "\n[client]\npassword=y\n", {}, {},
         "user maint from DIR/maintenance.cnf line 2, password from DIR/home.cnf line 3"},
        {"Environment", "", "", {{"MYSQL_PWD", "z"}}, {}, "user USER from the login name, password from MYSQL_PWD"},
        {"CommandLine", "[client]\npassword=x\n", "", {}, {"--user=c", "--password=w"},
         "user c from the command line, password from the command line"},
    };
    for (const OriginCase& c : cases) {
        write("maintenance.cnf", c.maintenance);
        write("home.cnf", c.home);
        environment_ = c.environment;
        sources_.commandLine = c.commandLine;
        std::string expected = c.origins;
        for (auto at = expected.find("DIR"); at != std::string::npos; at = expected.find("DIR")) {
            expected.replace(at, 3, dir_.string());
        }
        if (const auto at = expected.find("USER"); at != std::string::npos) expected.replace(at, 4, mysql::loginName());
        EXPECT_EQ(mysql::accountOrigins(load()), expected) << c.name;
    }
}

// no-backup is the program's own setting: only its group sets it; elsewhere it is
// another client's key and passed over.
struct NoBackupCase {
    const char* file;
    bool noBackup;
    const char* errorNaming;
};

class NoBackup : public Settings, public testing::WithParamInterface<NoBackupCase> {};

TEST_P(NoBackup, OnlyTheProgramsGroupSetsIt) {
    write("home.cnf", GetParam().file);
    if (*GetParam().errorNaming != '\0') {
        EXPECT_NE(loadError().find(GetParam().errorNaming), std::string::npos) << loadError();
        return;
    }
    EXPECT_EQ(load().noBackup, GetParam().noBackup);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoBackup,
                         testing::Values(NoBackupCase{"", false, ""},
                                         NoBackupCase{"[tariffupdate]\nno-backup\n", true, ""},
                                         NoBackupCase{"[tariffupdate]\nno_backup=1\n", true, ""},
                                         NoBackupCase{"[tariffupdate]\nno-backup\nno-backup=0\n", false, ""},
                                         NoBackupCase{"[client]\nno-backup\n", false, ""},
                                         NoBackupCase{"[alter]\nno-backup\n", false, ""},
                                         NoBackupCase{"[tariffupdate]\nno-backup=maybe\n", false,
                                                      "Invalid value 'maybe'"}));

TEST(ExecutableDirectory, IsWhereThisTestProgramLives) {
    const auto dir = mysql::executableDirectory();
    EXPECT_TRUE(fs::exists(dir / fs::path(fs::read_symlink("/proc/self/exe")).filename()));
}

}  // namespace
