// Prepared statements against the real server: an execution's answer is the text
// query's, cell for cell and column for column, for every column type the tariff
// tables hold and more; parameters carry any bytes; the server sends a statement's
// column definitions once and again only when they change; executions keep their
// place among pipelined text queries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mysql/net/wire/binary_row.h"
#include "test_server_env.h"
#include "tests/mysql/hostile_values.h"
#include "tests/support/tarifi_fixture.h"

namespace {

using mysql::Cell;
using mysql::EMyError;
using mysql::QueryResult;
using mysql_net_test::ServerTest;

// Each test gets its own session, opened with the cp1251 character set, with a freshly created
// net_prepared database selected; TearDown drops the database again. Text queries, preparations
// and pipelined executions all go through session_.
class Prepared : public ServerTest {
protected:
    // The database is dropped before it is created, so a run that stopped before TearDown leaves
    // nothing that breaks the next SetUp.
    void SetUp() override {
        ServerTest::SetUp();
        // Set before open(), so the session it returns is opened with this character set.
        params_.characterSet = "cp1251";
        session_ = open();
        session_->query("DROP DATABASE IF EXISTS net_prepared");
        session_->query("CREATE DATABASE net_prepared DEFAULT CHARSET cp1251");
        session_->selectDatabase("net_prepared");
    }
    // session_ stays empty if SetUp threw before open() returned, and then there is no session to
    // drop the database through.
    void TearDown() override {
        if (session_) session_->query("DROP DATABASE IF EXISTS net_prepared");
    }

    // Prepares, sends one execution and waits for its answer, then closes the statement before any
    // server error is thrown. A failed execution therefore does not leave the statement open. The
    // server's error comes back in answer.error and is rethrown here as an EMyError.
    QueryResult execute(const std::string& sql, std::vector<Cell> params) {
        auto statement = session_->prepare(sql);
        session_->sendExecute(statement, std::move(params));
        auto answer = session_->receive();
        session_->closeStatement(*statement);
        if (answer.error) throw *answer.error;
        return std::move(answer.result);
    }

    std::unique_ptr<mysql::Session> session_;
};

// Flattens every field the two protocols must agree on into one string, so one failure message
// shows all of a column's differences.
std::string describe(const mysql::ColumnDefinition& c) {
    return c.schema + "." + c.table + "/" + c.orgTable + "." + c.name + "/" + c.orgName + " cs" +
           std::to_string(c.characterSet) + " len" + std::to_string(c.columnLength) + " type" +
           std::to_string(static_cast<int>(c.type)) + " flags" + std::to_string(c.flags) + " dec" +
           std::to_string(static_cast<int>(c.decimals));
}

// Cells are shown in hex within quotes, so NULL, an empty value ('') and bytes such as NUL or
// cp1251 letters can all be told apart in the output.
std::string describe(const Cell& cell) { return cell ? "'" + mysql_test::hex(*cell) + "'" : "NULL"; }

// The column and row counts are asserted before the loops, so the indexing never goes past the
// shorter answer. Each column and each cell is then compared through describe.
void expectSameAnswer(const QueryResult& text, const QueryResult& binary) {
    EXPECT_EQ(text.hasResultSet, binary.hasResultSet);
    ASSERT_EQ(text.columns.size(), binary.columns.size());
    for (std::size_t i = 0; i < text.columns.size(); ++i)
        EXPECT_EQ(describe(text.columns[i]), describe(binary.columns[i])) << "column " << i;
    ASSERT_EQ(text.rows.size(), binary.rows.size());
    for (std::size_t r = 0; r < text.rows.size(); ++r) {
        ASSERT_EQ(text.rows[r].size(), binary.rows[r].size());
        for (std::size_t i = 0; i < text.rows[r].size(); ++i)
            EXPECT_EQ(describe(text.rows[r][i]), describe(binary.rows[r][i]))
                << "row " << r << " column " << text.columns[i].name;
    }
}

// The definition test below counts on this: with the cache granted, executions may leave the
// column definitions out.
TEST_F(Prepared, TheServerCachesMetadata) { EXPECT_TRUE(session_->cachesMetadata()); }

// tarifi's own types first, then every other type whose text the binary value gives back.
TEST_F(Prepared, EveryColumnTypeComesBackAsTheTextProtocolGivesIt) {
    // One column per type. tarifi's own types come first (varchar, char, decimal(5,2), narrow
    // ints, date). Then come the integer widths, signedness, zerofill, fractional date and time
    // types, text, blob, enum, set, bit and a latin1 char.
    session_->query(
        "CREATE TABLE t (id int NOT NULL PRIMARY KEY, tarifa varchar(10) NOT NULL default '', "
        "tar2 char(2) NOT NULL default '', opis varchar(255), stapka decimal(5,2) NOT NULL default '0.00', "
        "ddv int(2) NOT NULL default '18', y2019 int(1) NOT NULL default '0', vaziod date default NULL, "
        "ti tinyint, tu tinyint unsigned, si smallint, mi mediumint, bi bigint, bu bigint unsigned, "
        "zf int(6) unsigned zerofill, yr year, dt datetime, dt3 datetime(3), ts timestamp(6) NULL, "
        "tm time, tm2 time(2), d2 decimal(20,10), tx text, bl blob, en enum('a','b'), st set('x','y'), "
        "bt bit(12), ch char(5) character set latin1) ENGINE=MyISAM");
    // Row 1 holds each type's extremes (bigint's minimum, bigint unsigned's maximum, -838:59:59).
    // Row 2 holds zeros and empty values, and row 3 holds NULLs and negative times under an hour.
    session_->query(
        "INSERT INTO t VALUES "
        "(1, '0101291000', 'ab', 0xF2E0F0E8F4E0, 3.00, 18, 1, '2020-01-31', -128, 255, -32768, -8388608, "
        "-9223372036854775808, 18446744073709551615, 42, 2020, '2019-12-31 23:59:59', '2000-01-01 00:00:00.123', "
        "'2020-02-29 12:34:56.000001', '-838:59:59', '12:00:00.5', -1234567890.0123456789, 'text', 0x00FF, 'b', "
        "'x,y', b'101010101010', 'abc'),"
        "(2, '', '', NULL, 0, 0, 0, '0000-00-00', 127, 0, 32767, 8388607, 9223372036854775807, 0, 0, 0, "
        "'0000-00-00 00:00:00', '1000-01-01 00:00:00.000', NULL, '838:59:59', '00:00:00', 0, '', '', '', '', "
        "b'0', ''),"
        "(3, 'x', 'x', '', -999.99, -5, 5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
        "'-00:00:01', '-01:02:03.04', NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // With an empty sql_mode the server accepts dates with a zero month or day. Row 4 carries
    // them, so the binary date form with zero parts is compared too.
    session_->query("SET sql_mode=''");
    session_->query("INSERT INTO t (id, vaziod, dt) VALUES (4, '2020-00-00', '2020-02-00 01:02:03')");
    const std::string sql = "SELECT * FROM t WHERE id >= ? ORDER BY id";
    // The text query compares id with the string '0' because the execution sends its parameter as
    // the string "0". Both statements therefore select rows 1 to 4 the same way.
    expectSameAnswer(session_->query("SELECT * FROM t WHERE id >= '0' ORDER BY id"), execute(sql, {"0"}));
}

// A tarifi as the tests build it (the named rows with Cyrillic text and NULL
// dates, a code present twice, and two thousand ordinary rows), extended as the
// update extends it: every code's lookup as an execution gives the text lookup's answer.
TEST_F(Prepared, EveryLookupOfTheTariffFixtureIsTheTextLookup) {
    // The fixture is built through a separate client, not through session_, and session_ selects
    // the database again before reading the table.
    const testing_support::SqlClient sql(testing_support::serverFromEnvironment());
    testing_support::createDatabaseWithTarifi(sql, "net_prepared", testing_support::KeyLayout::PrimaryKey,
                                              testing_support::fixtureRows(2000));
    sql.run(
        "ALTER TABLE net_prepared.tarifi ADD COLUMN y2020 int(1) NOT NULL default '0', "
        "ADD COLUMN cs2019 decimal(5,2) NOT NULL default '0.00', ADD COLUMN em2019 char(3) NOT NULL default ''");
    session_->selectDatabase("net_prepared");
    const QueryResult codes = session_->query("SELECT DISTINCT tarifa FROM tarifi WHERE tarifa IS NOT NULL");
    // Over a thousand distinct codes confirms the two thousand fixture rows were loaded before any
    // comparison runs.
    ASSERT_GT(codes.rows.size(), 1000u);
    auto lookup = session_->prepare("select *\r\nfrom tarifi\r\nwhere tarifa=?");
    // Every execution is sent before any answer is read, so over a thousand requests are in the
    // stream at once. The loop below reads their answers in send order.
    for (const auto& code : codes.rows) {
        ASSERT_TRUE(code.at(0));
        session_->sendExecute(lookup, {code[0]});
    }
    std::size_t rows = 0;
    for (const auto& code : codes.rows) {
        const auto executed = session_->receive();
        ASSERT_FALSE(executed.error) << executed.error->what();
        // A text lookup runs between receives while later executions' answers are still pending,
        // and the test expects it to get its own answer.
        const QueryResult text = session_->query("select *\r\nfrom tarifi\r\nwhere tarifa='" + *code[0] + "'");
        SCOPED_TRACE(*code[0]);
        expectSameAnswer(text, executed.result);
        rows += executed.result.rows.size();
        // The first mismatching code stops the loop, instead of repeating the failure for every
        // remaining code.
        if (HasFailure()) break;
    }
    // Each code was read from the table, so each lookup returns at least one row.
    EXPECT_GE(rows, codes.rows.size());
    session_->closeStatement(*lookup);
}

// Float and double have no exact text form. An execution over such a column raises
// kUnsupportedType, and the closing query shows that the rest of that answer was taken off the
// stream.
TEST_F(Prepared, FloatingPointColumnsAreLeftToTheTextProtocol) {
    for (const char* type : {"float", "double"}) {
        mysql::ColumnDefinition column;
        column.type = std::string(type) == "float" ? mysql::FieldType::Float : mysql::FieldType::Double;
        EXPECT_FALSE(mysql::net::hasExactTextForm(column)) << type;
    }
    session_->query("CREATE TABLE f (v double)");
    session_->query("INSERT INTO f VALUES (0.1)");
    try {
        execute("SELECT v FROM f WHERE v > ?", {"0"});
        ADD_FAILURE() << "a double came back as text";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), mysql::client_error::kUnsupportedType);
    }
    EXPECT_EQ(session_->query("SELECT 1").rows[0][0], "1") << "the stream stays in step";
}

// Each hostile value, stored by a text statement, is found by the same value as a
// parameter and comes back byte for byte; a parameter comes back as itself.
TEST_F(Prepared, HostileValuesRoundTripAsParameters) {
    // varbinary keeps the values as bytes, so no character-set conversion touches them on the way
    // in or out.
    session_->query("CREATE TABLE h (id int, v varbinary(255))");
    const auto& values = mysql_test::hostileValues();
    for (std::size_t i = 0; i < values.size(); ++i)
        session_->query("INSERT INTO h VALUES (" + std::to_string(i) + ", X'" + mysql_test::hex(values[i]) + "')");
    auto found = session_->prepare("SELECT id, v FROM h WHERE v = ?");
    auto echoed = session_->prepare("SELECT ? AS p");
    for (const std::string& value : values) {
        // Executions of the two statements alternate, so their answers alternate too: the lookup's
        // row, then the echo.
        session_->sendExecute(found, {value});
        session_->sendExecute(echoed, {value});
    }
    // A default-constructed Cell is a NULL parameter; its echo is sent last and read last, as
    // std::nullopt.
    session_->sendExecute(echoed, {Cell()});
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(mysql_test::hex(values[i]));
        const auto answer = session_->receive();
        ASSERT_FALSE(answer.error) << answer.error->what();
        ASSERT_EQ(answer.result.rows.size(), 1u);
        // id i comes back as text, since every cell is given as the text protocol writes it.
        EXPECT_EQ(answer.result.rows[0][0], std::to_string(i));
        EXPECT_EQ(describe(answer.result.rows[0][1]), describe(values[i]));
        const auto echo = session_->receive();
        ASSERT_FALSE(echo.error) << echo.error->what();
        EXPECT_EQ(describe(echo.result.rows.at(0).at(0)), describe(values[i]));
    }
    EXPECT_EQ(session_->receive().result.rows.at(0).at(0), std::nullopt) << "a NULL parameter";
}

// The definitions come with the prepared statement; its executions' answers leave
// them out and cost a fraction of the text query's bytes, with the same columns.
// When the table changes, the next answer brings the new definitions once.
TEST_F(Prepared, ColumnDefinitionsComeOnceAndAgainWhenTheyChange) {
    session_->query("CREATE TABLE m (id int, a varchar(30), b varchar(30), c varchar(30), d varchar(30))");
    session_->query("INSERT INTO m VALUES (1, 'a', 'b', 'c', 'd')");
    // Measured around each exchange, the difference in bytesReceived is what that one answer cost.
    std::uint64_t before = session_->bytesReceived();
    const QueryResult text = session_->query("SELECT * FROM m WHERE id = '1'");
    const std::uint64_t textBytes = session_->bytesReceived() - before;
    auto statement = session_->prepare("SELECT * FROM m WHERE id = ?");
    const auto answerOf = [&] {
        before = session_->bytesReceived();
        session_->sendExecute(statement, {"1"});
        auto answer = session_->receive();
        if (answer.error) throw *answer.error;
        return std::make_pair(std::move(answer.result), session_->bytesReceived() - before);
    };
    const auto [first, firstBytes] = answerOf();
    expectSameAnswer(text, first);
    // With the five definitions left out, the execution's answer must be under a third of the text
    // answer's bytes.
    EXPECT_LT(firstBytes * 3, textBytes) << textBytes << " as text, " << firstBytes << " executed";

    // Adding a column changes the result's definitions. The next execution's answer brings all six
    // once, and the one after leaves them out again.
    session_->query("ALTER TABLE m ADD COLUMN e int NOT NULL DEFAULT 7");
    const auto [altered, alteredBytes] = answerOf();
    ASSERT_EQ(altered.columns.size(), 6u);
    EXPECT_EQ(altered.columns[5].name, "e");
    EXPECT_EQ(altered.rows.at(0).at(5), "7");
    const auto [again, againBytes] = answerOf();
    expectSameAnswer(altered, again);
    EXPECT_LT(againBytes * 3, alteredBytes) << alteredBytes << " with the new definitions, then " << againBytes;
    // The text query after the change agrees with the cached answer, so the statement's
    // definitions were replaced rather than kept.
    expectSameAnswer(session_->query("SELECT * FROM m WHERE id = '1'"), again);
    session_->closeStatement(*statement);
}

// Executions and text queries sent ahead in one stream are answered in order; the
// server's error for one execution leaves the rest as they are.
TEST_F(Prepared, ExecutionsKeepTheirPlaceAmongPipelinedQueries) {
    session_->query("CREATE TABLE p (id int PRIMARY KEY, v varchar(10))");
    session_->query("INSERT INTO p VALUES (1, 'one'), (2, 'two')");
    auto lookup = session_->prepare("SELECT v FROM p WHERE id = ?");
    auto insert = session_->prepare("INSERT INTO p VALUES (?, ?)");
    // Answers come back in send order: "one", the update's one affected row, "uno", duplicate-key
    // error 1062 for id 2, "two", and an empty result set for id 3.
    session_->sendExecute(lookup, {"1"});
    session_->send("UPDATE p SET v = 'uno' WHERE id = 1");
    session_->sendExecute(lookup, {"1"});
    session_->sendExecute(insert, {"2", "dup"});
    session_->sendExecute(lookup, {"2"});
    session_->sendExecute(lookup, {"3"});
    EXPECT_EQ(session_->receive().result.rows.at(0).at(0), "one");
    EXPECT_EQ(session_->receive().result.affectedRows, 1u);
    EXPECT_EQ(session_->receive().result.rows.at(0).at(0), "uno");
    const auto duplicate = session_->receive();
    ASSERT_TRUE(duplicate.error);
    EXPECT_EQ(duplicate.error->errorCode(), 1062);
    EXPECT_EQ(session_->receive().result.rows.at(0).at(0), "two");
    const auto none = session_->receive();
    EXPECT_TRUE(none.result.hasResultSet);
    EXPECT_TRUE(none.result.rows.empty());
    // Two rows remain: the failed insert added nothing, and the executions after it were still
    // answered.
    EXPECT_EQ(session_->query("SELECT COUNT(*) FROM p").rows[0][0], "2");
}

TEST_F(Prepared, AStatementTheServerCannotPrepareRaisesItsError) {
    try {
        // The server refuses the preparation with 1146 and prepare throws it; the next query shows
        // the stream is still in step.
        session_->prepare("SELECT * FROM no_such_table WHERE id = ?");
        ADD_FAILURE() << "prepared";
    } catch (const EMyError& error) {
        EXPECT_EQ(error.errorCode(), 1146);
    }
    EXPECT_EQ(session_->query("SELECT 2").rows[0][0], "2");
}

}  // namespace
