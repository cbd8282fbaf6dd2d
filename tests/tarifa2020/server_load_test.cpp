// Loads the embedded list into a staging table on a real server, created with the
// program's own CREATE TABLE text, and reads it back: every row must arrive unchanged,
// in list order, with no warning (a truncated or converted value would raise one).
//
// The mariadb command-line client stands in for the program's connection here; it sends
// the statement text as is.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "embedded_list.h"
#include "tariffupdate/resource/tarifa2020.h"
#include "tests/support/statement_texts.h"

namespace tariffupdate::test {
namespace {

namespace fs = std::filesystem;

// The staging table exactly as the update creates it.
const std::string& kCreateTarifi = statement_texts::tariffupdate::kCreateStaging;

std::string requiredEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The rate as the server shows a decimal(5,2): "12.5" -> "12.50", "0" -> "0.00".
std::string asDecimal52(std::string_view rate) {
    const int tenths = rateTenths(rate);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "0";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class TarifaServerLoad : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_PWD"}) {
            ASSERT_FALSE(requiredEnvironment(name).empty())
                << name << " is not set: start a server with scripts/testdb and export its "
                << "variables (eval \"$(scripts/testdb env DIR)\"), or run scripts/test";
        }
        dir_ = fs::temp_directory_path() / ("tarifa2020-load-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        database_ = "tarifa2020_load_" + std::to_string(getpid());
    }

    void TearDown() override {
        if (!database_.empty()) runClient("DROP DATABASE IF EXISTS `" + database_ + "`;\n");
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // Runs a script through the client; returns its exit status, output in output_.
    int runClient(const std::string& script) {
        std::ofstream(dir_ / "script.sql", std::ios::binary) << script;
        const std::string command =
            "mariadb --no-defaults --protocol=TCP --batch --skip-column-names"
            " --host='" + requiredEnvironment("MYSQL_HOST") + "' --port='" +
            requiredEnvironment("MYSQL_TCP_PORT") + "' --user=root <'" +
            (dir_ / "script.sql").string() + "' >'" + (dir_ / "out.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        output_ = readFile(dir_ / "out.txt");
        return status;
    }

    fs::path dir_;
    std::string database_;
    std::string output_;
};

TEST_F(TarifaServerLoad, StagingTableReceivesEveryRowUnchanged) {
    const std::string script = "CREATE DATABASE `" + database_ + "`;\nUSE `" + database_ +
                               "`;\n" + kCreateTarifi + ";\n" + std::string(tarifa2020Statement()) +
                               ";\nSHOW COUNT(*) WARNINGS;\n"
                               "SELECT tarifa, em, cs, ddv FROM tarifa2020;\n";
    ASSERT_EQ(runClient(script), 0) << output_;

    std::string expected = "0\n";  // no warnings
    for (const StagedRow& row : embeddedRows()) {
        expected += std::string(row.code) + "\t" + std::string(row.unit) + "\t" +
                    asDecimal52(row.rate) + "\t" + std::string(row.vat) + "\n";
    }
    ASSERT_EQ(embeddedRows().size(), 9'835u);
    EXPECT_TRUE(output_ == expected) << "server rows differ from the list; output begins:\n"
                                     << output_.substr(0, 400);
}

}  // namespace
}  // namespace tariffupdate::test
