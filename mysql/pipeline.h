#pragma once
// Statements sent ahead of their answers on one connection (pipelining, text queries
// only): each answer is handed to its own statement's handler, in the order the
// statements were added. The first failure, the server's error for a statement or an
// error a handler raises, stops the sending: statements not yet on their way are
// dropped, the answers still on their way are read and handed to their handlers
// (those statements have run), and then the first failure is raised as it was. A
// lost connection ends the reading at once.
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <string_view>

#include "mysql/connection.h"

namespace mysql {

class StatementPipeline {
public:
    using Handler = std::function<void(QueryResult&)>;  // may take the answer's rows

    explicit StatementPipeline(TMyConnection& connection) : connection_(connection) {}
    // Leaves the connection in step: drops what has not gone out and reads the rest.
    ~StatementPipeline();
    StatementPipeline(const StatementPipeline&) = delete;
    StatementPipeline& operator=(const StatementPipeline&) = delete;

    // Queues a statement for sending; after a failure nothing is queued any more.
    void Add(std::string_view sql, Handler onAnswer);
    // Reads the oldest outstanding answer and hands it to its handler. After a
    // failure, the call that reads the last outstanding answer raises it.
    void ReceiveNext();

    // Statements added and not yet answered.
    std::size_t Outstanding() const noexcept { return handlers_.size(); }
    bool Failed() const noexcept { return failure_ != nullptr; }

private:
    void fail(std::exception_ptr failure) noexcept;

    TMyConnection& connection_;
    std::deque<Handler> handlers_;
    std::exception_ptr failure_;
};

}  // namespace mysql
