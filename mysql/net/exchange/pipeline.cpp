/*
 * Frames each queued command when it is queued, moves requests from the unsent queue to the
 * in-flight queue as their bytes are taken, and hands the server's packets to the oldest in-flight
 * exchange until it finishes. The two deques keep the order in which the commands went out, which
 * is also the order of the answers.
 */
#include "mysql/net/exchange/pipeline.h"

#include "mysql/net/client_errors.h"

namespace mysql::net {

void QueryPipeline::queue(std::string_view sql) { queue(std::make_unique<QueryExchange>(sql)); }

void QueryPipeline::queue(std::unique_ptr<ResultExchange> exchange) {
    Request request;
    request.exchange = std::move(exchange);
    // The exchange is run past its sending step here, so that inside the pipeline it only reads.
    request.exchange->start();
    const std::string payload = request.exchange->takeOutgoing();
    request.exchange->onWritten();
    PacketChannel framing;  // every request starts a sequence of its own at 0
    request.frames = framing.frame(payload);
    // One frame per full 16 MB and one more; the answer's first packet takes the next id.
    request.answerSequence = static_cast<std::uint8_t>(payload.size() / kMaxFramePayload + 1);
    unsent_.push_back(std::move(request));
}

std::string QueryPipeline::takeOutgoing(std::size_t most) {
    std::string out;
    while (!unsent_.empty()) {
        Request& next = unsent_.front();
        // The first request taken goes even when it is larger than most. After it, a request that
        // would push the total past most waits. With most 100 and frames of 60 and 50 bytes, only
        // the 60 go out.
        if (!out.empty() && out.size() + next.frames.size() > most) break;
        out += next.frames;
        next.frames = std::string();
        inFlight_.push_back(std::move(next));
        unsent_.pop_front();
    }
    return out;
}

std::size_t QueryPipeline::dropUnsent() noexcept {
    const std::size_t dropped = unsent_.size();
    unsent_.clear();
    return dropped;
}

void QueryPipeline::feed(std::string_view bytes) { input_.feed(bytes); }

std::optional<PipelinedAnswer> QueryPipeline::nextAnswer() {
    while (true) {
        if (inFlight_.empty()) {
            // Bytes with no request waiting for them are an answer nobody asked for.
            if (input_.buffered() != 0) throw malformedPacket("data after the end of the answer");
            return std::nullopt;
        }
        Request& oldest = inFlight_.front();
        if (!answerStarted_) {
            // The reset happens only at an answer's first packet. answerStarted_ stays set while
            // nextPacket waits for more bytes, so an answer that is partly read keeps its
            // sequence.
            input_.resetSequence(oldest.answerSequence);
            answerStarted_ = true;
        }
        std::optional<std::string> packet = input_.nextPacket();
        if (!packet) return std::nullopt;
        const Next next = oldest.exchange->onPacket(*packet);
        if (next == Next::Write) throw malformedPacket("a file request while other queries are on their way");
        if (next == Next::Read) continue;

        PipelinedAnswer answer{std::move(oldest.exchange->result()), oldest.exchange->error()};
        // An exchange that reports no status leaves the last known one in place.
        if (const auto status = oldest.exchange->serverStatus()) serverStatus_ = status;
        inFlight_.pop_front();
        answerStarted_ = false;
        // Checked here as well, because the loop would otherwise see the leftover bytes only on
        // the next call.
        if (inFlight_.empty() && input_.buffered() != 0) throw malformedPacket("data after the end of the answer");
        return answer;
    }
}

}  // namespace mysql::net
