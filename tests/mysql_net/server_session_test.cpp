// The session against the real server: logging in, queries with and without
// rows, switching databases and the errors the server reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_server_env.h"

namespace {

using mysql::EMyError;
using mysql_net_test::ServerTest;

class Session : public ServerTest {};

// Runs fn and returns the EMyError it throws (failing the test when it does not).
template <typename Fn>
EMyError errorOf(Fn&& fn) {
    try {
        fn();
    } catch (const EMyError& error) {
        return error;
    }
    ADD_FAILURE() << "no EMyError thrown";
    return EMyError(0, "");
}

TEST_F(Session, LogsInAndSelectsRows) {
    auto session = open();
    EXPECT_FALSE(session->serverVersion().empty());
    const auto result = session->query("SELECT 1 AS one, 'x' AS two UNION ALL SELECT 2, 'y'");
    ASSERT_TRUE(result.hasResultSet);
    ASSERT_EQ(result.columns.size(), 2u);
    EXPECT_EQ(result.columns[0].name, "one");
    EXPECT_EQ(result.columns[1].name, "two");
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[1][0], "2");
    EXPECT_EQ(result.rows[1][1], "y");
}

TEST_F(Session, EmptyResultSetHasColumnsAndNoRows) {
    auto session = open();
    const auto result = session->query("SELECT 1 AS a FROM DUAL WHERE 1 = 0");
    EXPECT_TRUE(result.hasResultSet);
    EXPECT_EQ(result.columns.size(), 1u);
    EXPECT_TRUE(result.rows.empty());
}

TEST_F(Session, NullIsDistinctFromEmptyText) {
    auto session = open();
    const auto result = session->query("SELECT NULL, ''");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0], std::nullopt);
    EXPECT_EQ(result.rows[0][1], std::optional<std::string>(""));
}

TEST_F(Session, StatementWithoutRowsReportsCounts) {
    auto session = open();
    session->query("DROP DATABASE IF EXISTS net_counts");
    session->query("CREATE DATABASE net_counts");
    session->query("CREATE TABLE net_counts.t (id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
    const auto insert = session->query("INSERT INTO net_counts.t (v) VALUES (7), (8)");
    EXPECT_FALSE(insert.hasResultSet);
    EXPECT_EQ(insert.affectedRows, 2u);
    EXPECT_EQ(insert.lastInsertId, 1u);
    // Found-rows: an UPDATE that changes nothing still reports the row it matched.
    const auto update = session->query("UPDATE net_counts.t SET v = 7 WHERE id = 1");
    EXPECT_EQ(update.affectedRows, 1u);
    EXPECT_EQ(update.info, "Rows matched: 1  Changed: 0  Warnings: 0");
    session->query("DROP DATABASE net_counts");
}

TEST_F(Session, SelectDatabaseSwitchesTheCurrentDatabase) {
    auto session = open();
    EXPECT_EQ(session->query("SELECT DATABASE()").rows[0][0], std::nullopt);
    session->selectDatabase("mysql");
    EXPECT_EQ(session->query("SELECT DATABASE()").rows[0][0], "mysql");
    session->selectDatabase("information_schema");
    EXPECT_EQ(session->query("SELECT DATABASE()").rows[0][0], "information_schema");
}

TEST_F(Session, DatabaseGivenAtLoginIsCurrent) {
    params_.database = "mysql";
    EXPECT_EQ(open()->query("SELECT DATABASE()").rows[0][0], "mysql");
}

TEST_F(Session, ServerErrorsKeepNumberAndTextAndTheSessionUsable) {
    auto session = open();
    const EMyError unknownDb = errorOf([&] { session->selectDatabase("nosuch"); });
    EXPECT_EQ(unknownDb.errorCode(), 1049);
    EXPECT_EQ(unknownDb.message(), "Unknown database 'nosuch'");
    const EMyError syntax = errorOf([&] { session->query("SELEC 1"); });
    EXPECT_EQ(syntax.errorCode(), 1064);
    EXPECT_EQ(session->query("SELECT 5").rows[0][0], "5");
}

// A login the server or the network refuses: the error as the clients report it.
struct RefusedLogin {
    const char* name;
    std::function<void(mysql::ConnectParams&)> change;
    int code;
    std::string message;
    bool wholeMessage;  // else: the message contains it (the server adds the client's host)
};

class LoginRefused : public ServerTest, public testing::WithParamInterface<RefusedLogin> {};

TEST_P(LoginRefused, WithTheClientsNumberAndText) {
    GetParam().change(params_);
    const EMyError error = errorOf([&] { open(); });
    EXPECT_EQ(error.errorCode(), GetParam().code);
    if (GetParam().wholeMessage) {
        EXPECT_EQ(error.message(), GetParam().message);
    } else {
        EXPECT_NE(error.message().find(GetParam().message), std::string::npos) << error.message();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, LoginRefused,
    testing::Values(RefusedLogin{"UnknownDatabase", [](mysql::ConnectParams& p) { p.database = "nosuch"; }, 1049,
                                 "Unknown database 'nosuch'", true},
                    RefusedLogin{"WrongPassword", [](mysql::ConnectParams& p) { p.password = "wrong"; }, 1045,
                                 "Access denied for user 'root'", false},
                    // nothing listens on tcpmux
                    RefusedLogin{"UnreachablePort", [](mysql::ConnectParams& p) { p.port = 1; }, 2003,
                                 "Can't connect to MySQL server on '127.0.0.1' (10061)", true},
                    RefusedLogin{"UnresolvableHost", [](mysql::ConnectParams& p) { p.host = "no-such-host.invalid"; },
                                 2005, "Unknown server host 'no-such-host.invalid' (-2)", true}),
    [](const testing::TestParamInfo<RefusedLogin>& each) { return each.param.name; });

TEST_F(Session, SeventeenMegabyteStatementGoesOutWhole) {
    // The server's own limit (16 MB by default) must let the statement in; a
    // session takes the global value when it logs in. The answer's row is over
    // the client's default limit (16 MiB) too: taken once the client's is raised
    // as well, the connection ended with 2020 otherwise, as in the clients.
    auto admin = open();
    const std::string previous = *admin->query("SELECT @@GLOBAL.max_allowed_packet").rows[0][0];
    admin->query("SET GLOBAL max_allowed_packet = 67108864");
    auto limited = open();
    mysql::ConnectParams raised = params_;
    raised.maxAllowedPacket = std::size_t{64} << 20;
    auto session = mysql::Session::open(raised);
    admin->query("SET GLOBAL max_allowed_packet = " + previous);
    const std::size_t length = 17u * 1024 * 1024;
    const std::string sql =
        "SELECT LENGTH('" + std::string(length, 'a') + "'), REPEAT('b', " + std::to_string(length) + ")";
    const auto result = session->query(sql);
    EXPECT_EQ(result.rows.at(0).at(0), std::to_string(length));
    EXPECT_EQ(result.rows.at(0).at(1)->size(), length);

    const EMyError error = errorOf([&] { limited->query(sql); });
    EXPECT_EQ(error.errorCode(), 2020);
    EXPECT_EQ(error.message(), "Got packet bigger than 'max_allowed_packet' bytes");
}

TEST_F(Session, NoBackslashEscapesShowsInServerStatus) {
    auto session = open();
    session->query("SET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES'");
    EXPECT_TRUE(session->serverStatus() & mysql::server_status::kNoBackslashEscapes);
    session->query("SET SESSION sql_mode = ''");
    EXPECT_FALSE(session->serverStatus() & mysql::server_status::kNoBackslashEscapes);
}

TEST_F(Session, CallsAfterQuitReportTheServerGone) {
    auto session = open();
    session->quit();
    session->quit();  // idempotent
    const EMyError error = errorOf([&] { session->query("SELECT 1"); });
    EXPECT_EQ(error.errorCode(), 2006);
    EXPECT_EQ(error.message(), "MySQL server has gone away");
}

}  // namespace

namespace {

using mysql_net_test::ServerTest;

class CharacterSet : public ServerTest {};

TEST_F(CharacterSet, NamedSetIsAskedForAtLogin) {
    params_.characterSet = "cp1251";
    EXPECT_EQ(mysql::Session::open(params_)->query("SELECT @@character_set_client").rows.at(0).at(0), "cp1251");
}

TEST_F(CharacterSet, UnknownNameIsAClearErrorBeforeConnecting) {
    params_.characterSet = "koi9";
    params_.port = 1;  // not even tried
    try {
        mysql::Session::open(params_);
        FAIL() << "unknown character set accepted";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2019);
        EXPECT_NE(error.message().find("koi9"), std::string::npos);
    }
}

}  // namespace

namespace {

// What a session's wait listener heard.
struct HeardWaits {
    std::vector<mysql::AnswerWait> told;
    std::function<void(const mysql::AnswerWait&)> listener() {
        return [this](const mysql::AnswerWait& wait) { told.push_back(wait); };
    }
};

TEST_F(Session, KnowsTheIdTheServerGaveIt) {
    auto session = open();
    EXPECT_EQ(session->query("SELECT CONNECTION_ID()").rows.at(0).at(0), std::to_string(session->connectionId()));
}

// The listener hears of a wait once it has lasted two seconds, then about every
// second, and once more when the answer came; a quick answer is not told at all.
// The same for a query and for a pipelined one.
TEST_F(Session, ALongWaitForTheAnswerIsToldWhileItLastsAndWhenItEnds) {
    auto session = open();
    HeardWaits heard;
    session->setWaitListener(heard.listener());
    session->query("SELECT 1");
    EXPECT_TRUE(heard.told.empty());

    for (const bool pipelined : {false, true}) {
        heard.told.clear();
        if (pipelined) {
            session->send("SELECT SLEEP(3.6)");
            EXPECT_FALSE(session->receive().error);
        } else {
            session->query("SELECT SLEEP(3.6)");
        }
        ASSERT_GE(heard.told.size(), 3u) << pipelined;
        const mysql::AnswerWait& first = heard.told.front();
        EXPECT_FALSE(first.over);
        EXPECT_GE(first.waited, std::chrono::milliseconds(2000));
        EXPECT_LT(first.waited, std::chrono::milliseconds(3000)) << "a generous bound: told at two seconds";
        EXPECT_FALSE(heard.told[1].over);
        EXPECT_GE(heard.told[1].waited - first.waited, std::chrono::milliseconds(900));
        EXPECT_TRUE(heard.told.back().over);
        EXPECT_GE(heard.told.back().waited, std::chrono::milliseconds(3000));
        for (std::size_t i = 0; i + 1 < heard.told.size(); ++i) EXPECT_FALSE(heard.told[i].over);
    }
}

// A listener that throws disturbs nothing: the statement's answer still comes.
TEST_F(Session, AListenerThatThrowsDisturbsNothing) {
    auto session = open();
    session->setWaitListener([](const mysql::AnswerWait&) { throw std::runtime_error("display gone"); });
    EXPECT_EQ(session->query("SELECT SLEEP(2.3), 'answered'").rows.at(0).at(1), "answered");
}

}  // namespace
