#include "mysql/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "rtl/exception.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory for the settings file, with the MySQL environment variables
// cleared for the test and restored afterwards (the test runner sets them).
class SettingsDirectory : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("maint-settings-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) ::setenv(kVariables[i], saved_[i]->c_str(), 1);
        }
        fs::remove_all(dir_);
    }
    void writeSettings(const std::string& text, mode_t mode = 0600) {
        std::ofstream(dir_ / "maintenance.cnf", std::ios::binary) << text;
        ::chmod((dir_ / "maintenance.cnf").c_str(), mode);
    }

    static constexpr const char* kVariables[] = {"MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD"};
    fs::path dir_;
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(SettingsDirectory, ReadsTheClientGroup) {
    writeSettings(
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
        "[mysqldump]\nuser=other\n");
    const auto p = mysql::loadSettings(dir_);
    EXPECT_EQ(p.host, "db.local");
    EXPECT_EQ(p.port, 3307);
    EXPECT_EQ(p.user, "admin");
    EXPECT_EQ(p.password, "pa#ss \"w\\rd");
    EXPECT_EQ(p.characterSet, std::optional<std::string>("cp1251"));
    EXPECT_TRUE(p.getServerPublicKey);
    EXPECT_EQ(p.serverPublicKeyPath, "/etc/mysql/key.pem");
    EXPECT_EQ(p.database, "");
}

TEST_F(SettingsDirectory, EnvironmentOverridesTheFile) {
    writeSettings("[client]\nhost=localhost\nport=3306\npassword=from-file\nuser=root\n");
    ::setenv("MYSQL_HOST", "127.0.0.1", 1);
    ::setenv("MYSQL_TCP_PORT", "23306", 1);
    ::setenv("MYSQL_PWD", "from-env", 1);
    const auto p = mysql::loadSettings(dir_);
    EXPECT_EQ(p.host, "127.0.0.1");
    EXPECT_EQ(p.port, 23306);
    EXPECT_EQ(p.password, "from-env");
    EXPECT_EQ(p.user, "root");
}

TEST_F(SettingsDirectory, MissingFileGivesTheDefaults) {
    const auto p = mysql::loadSettings(dir_);
    EXPECT_EQ(p.host, "localhost");
    EXPECT_EQ(p.port, 3306);
    EXPECT_EQ(p.user, "root");
    EXPECT_EQ(p.password, "");
    EXPECT_FALSE(p.characterSet.has_value());
    EXPECT_FALSE(p.getServerPublicKey);
}

TEST_F(SettingsDirectory, RefusesAFileOthersMayWrite) {
    for (mode_t mode : {0620, 0602, 0666}) {
        writeSettings("[client]\nhost=evil\n", mode);
        try {
            mysql::loadSettings(dir_);
            ADD_FAILURE() << "mode " << std::oct << mode << " accepted";
        } catch (const rtl::Exception& e) {
            EXPECT_NE(e.message().find((dir_ / "maintenance.cnf").string()), std::string::npos) << e.message();
        }
    }
    writeSettings("[client]\nhost=fine\n", 0640);
    EXPECT_EQ(mysql::loadSettings(dir_).host, "fine");
}

TEST_F(SettingsDirectory, RefusesWhatIsNoRegularFile) {
    fs::create_directory(dir_ / "maintenance.cnf");
    EXPECT_THROW(mysql::loadSettings(dir_), rtl::Exception);
}

TEST_F(SettingsDirectory, RefusesAnInvalidPort) {
    writeSettings("[client]\nport=33o6\n");
    EXPECT_THROW(mysql::loadSettings(dir_), rtl::Exception);
    writeSettings("[client]\nport=3306\n");
    ::setenv("MYSQL_TCP_PORT", "70000", 1);
    EXPECT_THROW(mysql::loadSettings(dir_), rtl::Exception);
}

TEST(ExecutableDirectory, IsWhereThisTestProgramLives) {
    const auto dir = mysql::executableDirectory();
    EXPECT_TRUE(fs::exists(dir / fs::path(fs::read_symlink("/proc/self/exe")).filename()));
}

}  // namespace
