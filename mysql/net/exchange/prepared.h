#pragma once
// The conversations of a server-side prepared statement: preparing it (its id, its
// parameter count and the columns of its result), executing it with parameters
// (its result as a text query's would be, the column definitions taken from the
// statement where the server leaves them out), and closing it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/net/exchange/exchange.h"
#include "mysql/net/session.h"

namespace mysql::net {

// COM_STMT_PREPARE: an OK with the counts, then the parameters' and the columns'
// definitions, each list ended by an EOF; or an ERR.
class PrepareExchange : public Exchange {
public:
    explicit PrepareExchange(std::string_view sql) : sql_(sql) {}

    Next start() override;
    Next onPacket(std::string_view payload) override;

    // Valid once the exchange is done without an error.
    const PreparedStatement& statement() const noexcept { return statement_; }

private:
    enum class State { FirstAnswer, Params, ParamsEnd, Columns, ColumnsEnd };

    Next afterParams();

    std::string sql_;
    State state_ = State::FirstAnswer;
    std::size_t paramsRead_ = 0;
    std::size_t columnCount_ = 0;
    PreparedStatement statement_;
};

// COM_STMT_EXECUTE and its whole answer: an OK, or a result set whose binary rows
// come back as text cells. Column definitions the server sends replace the
// statement's own; where it leaves them out (MariaDB's metadata cache), the
// statement's are the answer's.
class ExecuteExchange : public ResultExchange {
public:
    ExecuteExchange(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params, bool cacheMetadata);

    Next start() override;
    Next onPacket(std::string_view payload) override;

    QueryResult& result() noexcept override { return result_; }

private:
    enum class State { FirstAnswer, Columns, ColumnsEnd, Rows };

    Next onFirstAnswer(std::string_view payload);
    Next onColumnsEnd(std::string_view payload);
    Next onRow(std::string_view payload);

    std::shared_ptr<PreparedStatement> statement_;
    std::vector<Cell> params_;
    bool cacheMetadata_;
    State state_ = State::FirstAnswer;
    std::size_t columnCount_ = 0;
    bool textFormKnown_ = true;
    QueryResult result_;
};

// COM_STMT_CLOSE: the server answers nothing.
class CloseStatementExchange : public Exchange {
public:
    explicit CloseStatementExchange(std::uint32_t statementId) : statementId_(statementId) {}
    Next start() override;
    Next onPacket(std::string_view payload) override;
    Next onWritten() override { return Next::Done; }

private:
    std::uint32_t statementId_;
};

}  // namespace mysql::net
