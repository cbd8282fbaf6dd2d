#pragma once
// The commands of a logged-in session: a text query, switching the current
// database, and quitting. Each starts a new packet sequence.
#include <string>
#include <string_view>

#include "mysql/net/exchange/exchange.h"
#include "mysql/net/session.h"

namespace mysql::net {

// COM_QUERY and its whole answer: an OK, or a result set (column count, column
// definitions, EOF, rows, EOF). A LOAD DATA LOCAL request is never honoured: the
// client sends an empty file and reports an error.
class QueryExchange : public ResultExchange {
public:
    // cacheMetadata: the connection asked for MariaDB's metadata cache, which puts a
    // flag byte after every result's column count (always "definitions follow" here).
    explicit QueryExchange(std::string_view sql, bool cacheMetadata = false);

    Next start() override;
    Next onPacket(std::string_view payload) override;

    QueryResult& result() noexcept override { return result_; }

private:
    enum class State { FirstAnswer, Columns, ColumnsEnd, Rows, InfileRefused };

    Next onFirstAnswer(std::string_view payload);
    Next onColumn(std::string_view payload);
    Next onColumnsEnd(std::string_view payload);
    Next onRow(std::string_view payload);

    std::string sql_;
    State state_ = State::FirstAnswer;
    std::size_t columnCount_ = 0;
    bool cacheMetadata_ = false;
    QueryResult result_;
};

// COM_INIT_DB: answered by OK or ERR.
class InitDbExchange : public Exchange {
public:
    explicit InitDbExchange(std::string_view database) : database_(database) {}
    Next start() override;
    Next onPacket(std::string_view payload) override;

private:
    std::string database_;
};

// COM_QUIT: the server closes without answering, so nothing is read.
class QuitExchange : public Exchange {
public:
    Next start() override;
    Next onPacket(std::string_view payload) override;
    Next onWritten() override { return Next::Done; }
};

}  // namespace mysql::net
