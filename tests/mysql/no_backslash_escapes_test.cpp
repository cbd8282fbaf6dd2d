#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "hostile_values.h"
#include "tests/support/test_server.h"

namespace {

// Under NO_BACKSLASH_ESCAPES a backslash is an ordinary character, so text quoted
// with backslash escapes would end its string early: 'a\' is a whole literal there.
void expectValuesRoundTrip(mysql::TMyConnection& connection) {
    mysql::TMyCommand insert(connection, {"insert into t (id, name) values (:id, :name)"});
    mysql::TMyQuery lookup(connection, {"select id, name from t where name=:name -- a 'comment' :x"});
    const auto& values = mysql_test::hostileValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string id = std::to_string(100 + i);
        insert.ParamByName("id").SetAsString(id);
        insert.ParamByName("name").SetAsString(values[i]);
        ASSERT_NO_THROW(insert.Execute()) << i;
        lookup.Close();
        lookup.ParamByName("name").SetAsString(values[i]);
        lookup.Open();
        ASSERT_EQ(lookup.RecordCount(), 1u) << i;
        EXPECT_EQ(lookup.FieldByName("name").AsString(), values[i]) << i;
        lookup.Edit();
        lookup.FieldByName("name").SetAsString(values[i] + "\\'");
        ASSERT_NO_THROW(lookup.Post()) << i;
        EXPECT_EQ(mysql_test::scalar(connection, "select name from t where id=" + id),
                  values[i] + "\\'") << i;
    }
}

class NoBackslashEscapes : public mysql_test::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (HasFatalFailure()) return;
        exec("create table `" + database + "`.t (id int primary key, name blob)");
    }
};

TEST_F(NoBackslashEscapes, SessionSwitchedToTheModeStillBindsSafely) {
    connection->Execute("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
    ASSERT_TRUE(connection->NoBackslashEscapes());
    expectValuesRoundTrip(*connection);
}

// A server started in the mode: the first statement after login must already be
// quoted for it, from the status the login reported.
class ServerInNoBackslashEscapesMode : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("maint-nbe-" + std::to_string(::getpid()));
        // The script's own client calls would follow the test server's variables.
        const std::string script = "env -u MYSQL_HOST -u MYSQL_TCP_PORT -u MYSQL_PWD " +
                                   std::string(MAINT_SOURCE_DIR) + "/scripts/testdb";
        const std::string start = script + " start " + dir_.string() +
                                  " --sql-mode=NO_BACKSLASH_ESCAPES,STRICT_TRANS_TABLES";
        std::filesystem::create_directories(dir_);
        started_ = true;  // stopped afterwards even when the start fails half-way
        const auto log = dir_ / "start.log";
        // A random port can still be taken by the time the server binds it (a client's
        // local port looks free to the script's probe), so the start gets a few tries.
        bool up = false;
        for (int attempt = 0; attempt < 3 && !up; ++attempt) {
            up = std::system((start + " >/dev/null 2>" + log.string()).c_str()) == 0;
        }
        if (!up) {
            std::ifstream in(log);
            const std::string why((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            GTEST_FAIL() << "could not start a server: " << start << "\n" << why;
        }
        std::ifstream portFile(dir_ / "port");
        unsigned port = 0;
        ASSERT_TRUE(portFile >> port) << "the server wrote no port";
        params_ = mysql_test::serverParams().value_or(mysql::ConnectParams{});
        params_.host = "127.0.0.1";
        params_.port = static_cast<std::uint16_t>(port);
    }
    void TearDown() override {
        if (!started_) return;
        const std::string stop = std::string(MAINT_SOURCE_DIR) + "/scripts/testdb stop " + dir_.string();
        EXPECT_EQ(std::system(stop.c_str()), 0);
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    bool started_ = false;
    mysql::ConnectParams params_;
};

TEST_F(ServerInNoBackslashEscapesMode, FirstStatementAfterLoginIsQuotedForTheMode) {
    {
        mysql::TMyConnection setup(params_);
        setup.Execute("create database nbe");
        setup.Execute("create table nbe.t (id int primary key, name blob)");
    }
    params_.database = "nbe";
    mysql::TMyConnection connection(params_);
    mysql::TMyCommand insert(connection, {"insert into t values (1, :name)"});
    insert.ParamByName("name").SetAsString("a\\");
    insert.Execute();  // the very first statement of this login
    EXPECT_EQ(mysql_test::scalar(connection, "select name from t"), "a\\");
    expectValuesRoundTrip(connection);
}

}  // namespace
