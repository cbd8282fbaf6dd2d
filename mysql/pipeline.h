#pragma once
// Statements sent ahead of their answers on one connection (pipelining): each
// answer is handed to its own statement's handler, in the order the statements were
// added. The first failure, the server's error for a statement or an error a
// handler raises, stops the sending: statements not yet on their way are dropped,
// the answers still on their way are read and handed to their handlers (those
// statements have run), and then the first failure is raised as it was. A lost
// connection ends the reading at once.
//
// A statement may go as the execution of a server-side prepared statement: the
// server then sends its result's column definitions once, not with every answer
// (MariaDB's metadata cache), and the answer reaches its handler as the text query's
// would. The statement is prepared on its first use and closed with the pipeline;
// where that brings nothing or cannot be had (no metadata cache, a server error
// preparing it, a floating-point column whose text the binary protocol cannot give
// back exactly), the text goes instead.
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mysql/connection.h"

namespace mysql {

class TMyQuery;

// A statement as the pipeline takes it: its text, and where it may go as a prepared
// statement, the same text with '?' in place of each parameter and the parameters.
struct PipelinedStatement {
    // A text converts, however it is held.
    PipelinedStatement(std::string sql) : text(std::move(sql)) {}  // NOLINT(google-explicit-constructor)
    PipelinedStatement(std::string_view sql) : text(sql) {}        // NOLINT(google-explicit-constructor)
    PipelinedStatement(const char* sql) : text(sql) {}             // NOLINT(google-explicit-constructor)
    PipelinedStatement(std::string sql, std::string withPlaceholders, std::vector<Cell> values)
        : text(std::move(sql)), prepared(std::move(withPlaceholders)), params(std::move(values)) {}

    std::string text;
    std::string prepared;  // empty: the text only
    std::vector<Cell> params;
};

class StatementPipeline {
public:
    using Handler = std::function<void(QueryResult&)>;  // may take the answer's rows

    explicit StatementPipeline(TMyConnection& connection) : connection_(connection) {}
    // Leaves the connection in step: drops what has not gone out and reads the rest.
    ~StatementPipeline();
    StatementPipeline(const StatementPipeline&) = delete;
    StatementPipeline& operator=(const StatementPipeline&) = delete;

    // Queues a statement for sending; after a failure nothing is queued any more.
    void Add(PipelinedStatement statement, Handler onAnswer);
    // A query component of this connection with its parameters, to go as a prepared
    // statement: its text as BoundSQL() makes it, its ":name" marks as placeholders.
    PipelinedStatement PreparedForm(TMyQuery& query) const;
    // Reads the oldest outstanding answer and hands it to its handler. After a
    // failure, the call that reads the last outstanding answer raises it.
    void ReceiveNext();

    // Statements added and not yet answered.
    std::size_t Outstanding() const noexcept { return handlers_.size(); }
    bool Failed() const noexcept { return failure_ != nullptr; }

private:
    void fail(std::exception_ptr failure) noexcept;
    // The statement prepared for the text; null where the text goes instead.
    std::shared_ptr<PreparedStatement> preparedFor(const std::string& sql, std::size_t paramCount);

    TMyConnection& connection_;
    std::deque<Handler> handlers_;
    std::exception_ptr failure_;
    std::vector<std::pair<std::string, std::shared_ptr<PreparedStatement>>> prepared_;
};

}  // namespace mysql
