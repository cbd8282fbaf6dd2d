#pragma once
// Text queries and executions of prepared statements sent ahead of their answers
// (pipelining), in bytes only. Each queued command is a packet sequence of its own;
// the server reads them one after another and answers each in turn, so the answers
// arrive in the order the commands went out and each is read by its own exchange.
// A request that needs a reply from the client in the middle of its answer (a LOAD
// DATA LOCAL file request) cannot be kept in step with commands already sent
// behind it: it loses the stream.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mysql/net/exchange/commands.h"
#include "mysql/net/session.h"
#include "mysql/net/wire/framing.h"

namespace mysql::net {

class QueryPipeline {
public:
    // Queues a query; it goes out with a later takeOutgoing().
    void queue(std::string_view sql);
    // Queues another command answered by a statement's result (the execution of a
    // prepared statement); it starts its own packet sequence like a query.
    void queue(std::unique_ptr<ResultExchange> exchange);

    // The frames of the oldest queued queries, whole, at most `most` bytes of them
    // (the first always goes, however large); they count as in flight from now on.
    // Taking a little at a time keeps the queries behind them droppable.
    std::string takeOutgoing(std::size_t most);
    // Forgets the queued queries that have not gone out; returns how many.
    std::size_t dropUnsent() noexcept;

    // The largest packet an answer may have (the client's max_allowed_packet).
    void limitPacketSize(std::size_t limit) noexcept { input_.limitPacketSize(limit); }

    // Bytes as they came from the server.
    void feed(std::string_view bytes);
    // The answer to the oldest query in flight once it is complete; nothing until
    // more bytes are fed. Throws EMyError when the stream is lost (a malformed
    // packet, an answer nobody asked for).
    std::optional<PipelinedAnswer> nextAnswer();

    std::size_t unsent() const noexcept { return unsent_.size(); }
    std::size_t inFlight() const noexcept { return inFlight_.size(); }
    bool idle() const noexcept { return unsent_.empty() && inFlight_.empty(); }
    // Status flags of the last OK or EOF of a finished answer.
    std::optional<std::uint16_t> serverStatus() const noexcept { return serverStatus_; }

private:
    struct Request {
        std::unique_ptr<ResultExchange> exchange;
        std::string frames;     // until it goes out
        std::uint8_t answerSequence = 0;  // the request's frame count: the answer goes on from there
    };

    std::deque<Request> unsent_;
    std::deque<Request> inFlight_;
    PacketChannel input_;
    bool answerStarted_ = false;
    std::optional<std::uint16_t> serverStatus_;
};

}  // namespace mysql::net
