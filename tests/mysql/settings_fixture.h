#pragma once
// The settings tests' fixture: a fresh directory holding maintenance.cnf, a
// stand-in for the system's shared files (system.cnf, read before it) and the home
// directory's (home.cnf, read after it), and the settings' sources pointed at them
// with an environment of the test's own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "mysql/settings/settings.h"
#include "rtl/exception.h"

namespace settings_test {

class Settings : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("maint-settings-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        sources_.program = "tariffupdate";
        sources_.systemFiles = {dir_ / "system.cnf"};
        sources_.maintenanceFiles = {dir_ / "maintenance.cnf"};
        sources_.userFiles = {dir_ / "home.cnf"};
        sources_.environment = [this](const char* name) -> const char* {
            const auto found = environment_.find(name);
            return found == environment_.end() ? nullptr : found->second.c_str();
        };
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& name, const std::string& text, mode_t mode = 0600) {
        const std::filesystem::path file = dir_ / name;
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

    std::filesystem::path dir_;
    mysql::SettingsSources sources_;
    std::map<std::string, std::string> environment_;
};

}  // namespace settings_test
