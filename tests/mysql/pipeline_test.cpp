// Statements sent ahead of their answers against the real server: the answers come
// back in order, a server error in the middle is raised as the server worded it after
// the statements already on their way have run, answers far larger than the socket
// buffers do not stall the queries queued behind them, and the connection stays in
// step for ordinary statements afterwards. The write-back text built without sending
// is the one a write-back sends.
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "mysql/pipeline.h"
#include "mysql/row_write_back.h"
#include "tests/support/test_server.h"

namespace {

class Pipeline : public mysql_test::ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        exec("create table `" + database + "`.t (id int primary key, v mediumtext) engine=MyISAM");
    }
};

TEST_F(Pipeline, AnswersComeBackInOrderAndADuplicateInTheMiddleIsRaisedAfterTheRest) {
    mysql::StatementPipeline pipeline(*connection);
    std::vector<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const int id = i == 60 ? 30 : i;  // the 61st insert repeats the 31st key
        pipeline.Add("insert into t values (" + std::to_string(id) + ", 'v" + std::to_string(i) + "')",
                     [&seen, i](mysql::QueryResult& answer) {
                         seen.push_back("insert " + std::to_string(i) + ":" + std::to_string(answer.affectedRows));
                     });
        pipeline.Add("select count(*) from t", [&seen](mysql::QueryResult& answer) {
            seen.push_back("count " + answer.rows.at(0).at(0).value());
        });
    }
    try {
        while (pipeline.Outstanding() > 0) pipeline.ReceiveNext();
        FAIL() << "the duplicate went through";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 1062);
        EXPECT_EQ(error.message(), "Duplicate entry '30' for key 'PRIMARY'");
    }
    // All 200 statements were on their way at once; only the duplicate failed.
    ASSERT_EQ(seen.size(), 199u);
    EXPECT_EQ(seen[0], "insert 0:1");
    EXPECT_EQ(seen[1], "count 1");
    EXPECT_EQ(seen[120], "count 60");  // the answer to the select after the failed insert
    EXPECT_EQ(seen.back(), "count 99");
    EXPECT_EQ(mysql_test::scalar(*connection, "select count(*) from t"), "99");
}

// Answers of a megabyte each, far more than the socket buffers hold, while further
// queries, some larger than the pipeline takes from its queue at once, wait behind them.
TEST_F(Pipeline, LargeAnswersAndLargeStatementsDoNotStallThePipeline) {
    const std::string bigValue(100000, 'x');
    mysql::StatementPipeline pipeline(*connection);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 20; ++i) {
        pipeline.Add("select repeat('a', 1000000 + " + std::to_string(i) + ")",
                     [&sizes](mysql::QueryResult& answer) { sizes.push_back(answer.rows.at(0).at(0)->size()); });
        pipeline.Add("insert into t values (" + std::to_string(i) + ", '" + bigValue + "')",
                     [&sizes](mysql::QueryResult& answer) { sizes.push_back(answer.affectedRows); });
    }
    while (pipeline.Outstanding() > 0) pipeline.ReceiveNext();
    ASSERT_EQ(sizes.size(), 40u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(sizes[2 * i], 1000000 + i);
        EXPECT_EQ(sizes[2 * i + 1], 1u);
    }
    EXPECT_EQ(mysql_test::scalar(*connection, "select sum(length(v)) from t"), "2000000");
}

// A query of its own between pipelined ones (the write-back asks for the table's
// indexes once) is answered in its turn, and the pipeline goes on.
TEST_F(Pipeline, AnOrdinaryQueryInTheMiddleAndAfterwardsStaysInStep) {
    mysql::StatementPipeline pipeline(*connection);
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        pipeline.Add("insert into t values (" + std::to_string(i) + ", 'x')",
                     [&seen](mysql::QueryResult& answer) { seen.push_back(std::to_string(answer.affectedRows)); });
    }
    pipeline.ReceiveNext();
    EXPECT_EQ(mysql_test::scalar(*connection, "select count(*) from t"), "5");  // the rest are ahead of it
    while (pipeline.Outstanding() > 0) pipeline.ReceiveNext();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "1", "1", "1", "1"}));
    EXPECT_EQ(mysql_test::scalar(*connection, "select group_concat(id order by id) from t"), "0,1,2,3,4");
}

TEST_F(Pipeline, TheWriteBackTextBuiltAheadIsTheOneAWriteBackSends) {
    exec("insert into `" + database + "`.t values (1, 'old'), (2, 'old')");
    mysql::TMyQuery query(*connection, {"select * from t order by id"}, {.cachedUpdates = true});
    query.Open();
    query.Edit();
    query.FieldByName("v").SetAsString("new");
    query.Post();
    query.Next();
    query.Edit();  // edited without a change: nothing to send
    query.Post();
    const std::vector<mysql::RowWriteBack> writeBacks = query.TakeWriteBacks();
    ASSERT_EQ(writeBacks.size(), 2u);
    EXPECT_EQ(writeBacks[0].sql, "UPDATE `" + database + "`.`t` SET `v`='new' WHERE `id`=1");
    EXPECT_EQ(writeBacks[0].setColumns, std::vector<std::string>{"v"});
    EXPECT_EQ(writeBacks[1].sql, "");
    EXPECT_EQ(query.PendingUpdates(), 0u);
    EXPECT_EQ(mysql_test::scalar(*connection, "select v from t where id=1"), "old");  // built, not sent
    mysql::checkWrittenBack(connection->Execute(writeBacks[0].sql));
    EXPECT_THROW(mysql::checkWrittenBack(connection->Execute("UPDATE t SET v='x' WHERE id>0")), mysql::EDatabaseError);
}

}  // namespace
