// A query component's statement sent through the pipeline in its prepared form,
// against the real server: the answers reach the handlers as the text's would,
// among text statements and in order; where the prepared form cannot serve (a
// floating-point column, a statement the server cannot prepare) the text goes, and
// the server's error comes in its turn; the statement is closed with the pipeline.
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "mysql/pipeline.h"
#include "mysql/query.h"
#include "tests/mysql/hostile_values.h"
#include "tests/support/test_server.h"

namespace {

// A counter of this connection's commands, e.g. Com_stmt_execute.
long sessionCount(mysql::TMyConnection& connection, const std::string& name) {
    return std::stol(connection.Execute("SHOW SESSION STATUS LIKE '" + name + "'").rows.at(0).at(1).value());
}

class PreparedPipeline : public mysql_test::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        exec("create table `" + database +
             "`.t (id int primary key, code varchar(255), rate decimal(5,2), "
             "since date, f double) engine=MyISAM default charset=cp1251");
        const auto& values = mysql_test::hostileValues();
        for (std::size_t i = 0; i < values.size(); ++i)
            exec("insert into `" + database + "`.t values (" + std::to_string(i) + ", X'" + mysql_test::hex(values[i]) +
                 "', " + std::to_string(i) + ".5, " + (i % 2 ? "'2020-01-31'" : "NULL") + ", 0.1)");
    }
};

std::string rowsOf(const mysql::QueryResult& answer) {
    std::string text;
    for (const auto& row : answer.rows) {
        for (const auto& cell : row) text += (cell ? mysql_test::hex(*cell) : "NULL") + "|";
        text += "\n";
    }
    return text;
}

// Each hostile code found by its prepared lookup, the same rows as its text gives,
// with a text statement between every two lookups.
TEST_F(PreparedPipeline, AnswersAreTheTextsAndKeepTheirPlace) {
    mysql::TMyQuery lookup(*connection, {"select id, code, rate, since", "from t", "where code=:code"});
    std::vector<std::string> seen;
    std::vector<std::string> expected;
    {
        mysql::StatementPipeline pipeline(*connection);
        for (const std::string& value : mysql_test::hostileValues()) {
            lookup.ParamByName("code").SetAsString(value);
            const mysql::PipelinedStatement statement = pipeline.PreparedForm(lookup);
            EXPECT_EQ(statement.prepared, "select id, code, rate, since\r\nfrom t\r\nwhere code=?");
            EXPECT_EQ(statement.text, lookup.BoundSQL());
            expected.push_back(rowsOf(connection->Execute(statement.text)));
            pipeline.Add(statement, [&seen](mysql::QueryResult& answer) { seen.push_back(rowsOf(answer)); });
            pipeline.Add("select 'between'", [&seen](mysql::QueryResult& answer) { seen.push_back(rowsOf(answer)); });
            expected.push_back(mysql_test::hex("between") + "|\n");
        }
        while (pipeline.Outstanding() > 0) pipeline.ReceiveNext();
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sessionCount(*connection, "Com_stmt_prepare"), 1);
    EXPECT_EQ(sessionCount(*connection, "Com_stmt_execute"), static_cast<long>(mysql_test::hostileValues().size()));
    EXPECT_EQ(sessionCount(*connection, "Com_stmt_close"), 1) << "closed with the pipeline";
}

TEST_F(PreparedPipeline, WhatThePreparedFormCannotServeGoesAsText) {
    mysql::TMyQuery withDouble(*connection, {"select id, f from t where id=:id"});
    mysql::TMyQuery missing(*connection, {"select * from no_such_table where id=:id"});
    std::vector<std::string> seen;
    {
        mysql::StatementPipeline pipeline(*connection);
        withDouble.ParamByName("id").SetAsInteger(3);
        pipeline.Add(pipeline.PreparedForm(withDouble),
                     [&seen](mysql::QueryResult& answer) { seen.push_back(rowsOf(answer)); });
        missing.ParamByName("id").SetAsInteger(3);
        pipeline.Add(pipeline.PreparedForm(missing), [&seen](mysql::QueryResult&) { seen.push_back("found"); });
        try {
            while (pipeline.Outstanding() > 0) pipeline.ReceiveNext();
            FAIL() << "the missing table was found";
        } catch (const mysql::EMyError& error) {
            EXPECT_EQ(error.errorCode(), 1146);
        }
    }
    EXPECT_EQ(seen, std::vector<std::string>{mysql_test::hex("3") + "|" + mysql_test::hex("0.1") + "|\n"});
    EXPECT_EQ(sessionCount(*connection, "Com_stmt_execute"), 0) << "both went as text";
    EXPECT_EQ(sessionCount(*connection, "Com_stmt_close"), 1) << "the one prepared is closed at once";
}

}  // namespace
