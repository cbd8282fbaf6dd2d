#include "mysql/net/stream_session.h"

#include <algorithm>
#include <stdexcept>

#include "mysql/net/client_errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/exchange/prepared.h"
#include "mysql/net/wire/prepared.h"
#include "mysql/net/tls/tls_stream.h"
#include "rtl/interruption.h"

namespace mysql::net {

StreamSession::StreamSession(std::unique_ptr<Stream> stream, const ConnectParams& params, std::string host)
    : stream_(std::move(stream)),
      tls_(params.tls),
      host_(std::move(host)),
      loginTimeout_(params.loginTimeout),
      statementTimeout_(params.statementTimeout),
      maxAllowedPacket_(params.maxAllowedPacket) {}

StreamSession::~StreamSession() { quit(); }

void StreamSession::login(const LoginSettings& settings, Stream::Clock::time_point deadline) {
    loginDeadline_ = deadline;
    LoginExchange exchange(settings);
    channel_.limitLoginPacketSize(kMaxLoginPacketSize);
    run(exchange);
    channel_.limitPacketSize(maxAllowedPacket_);
    pipeline_.limitPacketSize(maxAllowedPacket_);
    serverVersion_ = exchange.serverVersion();
    connectionId_ = exchange.connectionId();
    cachesMetadata_ = (exchange.mariadbCapabilities() & mariadb_capability::kCacheMetadata) != 0;
    loggedIn_ = true;
}

namespace {
// What the duplex loop takes from the queue at once: small enough that a failure
// still stops most of what is queued behind it, large enough for few system calls.
constexpr std::size_t kOutgoingPortion = 16 * 1024;
}  // namespace

QueryResult StreamSession::query(std::string_view sql) {
    settlePipeline();
    QueryExchange exchange(sql, cachesMetadata_);
    run(exchange);
    return std::move(exchange.result());
}

void StreamSession::send(std::string_view sql) {
    if (!isOpen()) throw serverGone();
    pipeline_.queue(std::make_unique<QueryExchange>(sql, cachesMetadata_));
}

PipelinedAnswer StreamSession::receive() {
    if (!early_.empty()) {
        PipelinedAnswer answer = std::move(early_.front());
        early_.pop_front();
        return answer;
    }
    if (pipeline_.idle()) throw std::logic_error("no query is waiting for its answer");
    return readPipelined();
}

void StreamSession::settlePipeline() {
    while (!pipeline_.idle()) early_.push_back(readPipelined());
}

PipelinedAnswer StreamSession::readPipelined() {
    if (!isOpen()) throw serverGone();
    try {
        // Answers already here come first: one of them may be a failure that stops
        // the queries still queued from going out.
        while (true) {
            if (auto answer = pipeline_.nextAnswer()) {
                if (pipeline_.serverStatus()) serverStatus_ = *pipeline_.serverStatus();
                return std::move(*answer);
            }
            moveBothWays();
        }
    } catch (...) {
        closeStream();  // the stream is out of step; later calls report the server gone
        pipeline_ = QueryPipeline();
        pipeline_.limitPacketSize(maxAllowedPacket_);
        outgoing_.clear();
        outgoingSent_ = 0;
        early_.clear();
        throw;
    }
}

// Sending never waits for reading nor reading for sending: the server may answer
// the first queries before it reads the rest, or read everything before it answers,
// and neither side's buffers fill for good.
void StreamSession::moveBothWays() {
    stopIfInterrupted();
    if (outgoingSent_ == outgoing_.size()) {
        outgoing_ = pipeline_.takeOutgoing(kOutgoingPortion);
        outgoingSent_ = 0;
    }
    bool moved = false;
    IoStatus sent = IoStatus::Ok;
    if (outgoingSent_ < outgoing_.size()) {
        std::string_view rest = std::string_view(outgoing_).substr(outgoingSent_);
        sent = stream_->sendSome(rest);
        moved = outgoing_.size() - rest.size() != outgoingSent_;
        outgoingSent_ = outgoing_.size() - rest.size();
    }
    // Answers the server sent before it went are still read: the last may say why.
    incoming_.clear();
    const IoStatus received = stream_->receiveSome(incoming_);
    if (!incoming_.empty()) {
        everReceived_ = true;
        bytesReceived_ += incoming_.size();
        pipeline_.feed(incoming_);
        return;
    }
    if (sent != IoStatus::Ok || received != IoStatus::Ok) throw lost(false);
    if (moved) return;
    const bool sending = outgoingSent_ < outgoing_.size();
    if (!awaitServer(true, sending, deadlineAfter(currentTimeout()))) {
        stopIfInterrupted();
        throw lost(true);
    }
}

std::shared_ptr<PreparedStatement> StreamSession::prepare(std::string_view sql) {
    settlePipeline();
    PrepareExchange exchange(sql);
    run(exchange);
    return std::make_shared<PreparedStatement>(exchange.statement());
}

void StreamSession::sendExecute(std::shared_ptr<PreparedStatement> statement, std::vector<Cell> params) {
    if (!isOpen()) throw serverGone();
    pipeline_.queue(std::make_unique<ExecuteExchange>(std::move(statement), std::move(params), cachesMetadata_));
}

void StreamSession::closeStatement(const PreparedStatement& statement) noexcept {
    if (!isOpen() || !pipeline_.idle()) return;
    try {
        CloseStatementExchange exchange(statement.id);
        run(exchange);
    } catch (...) {
        // The connection reports its loss to whoever uses it next.
    }
}

void StreamSession::selectDatabase(std::string_view name) {
    settlePipeline();
    InitDbExchange exchange(name);
    run(exchange);
}

// The server closes its end on COM_QUIT; there is no answer to wait for. Nothing
// that goes wrong here matters any more: the stream is closed either way.
void StreamSession::quit() noexcept {
    if (isOpen() && loggedIn_) {
        quitting_ = true;
        try {
            QuitExchange exchange;
            runExchange(exchange, channel_, *this);
        } catch (...) {
        }
    }
    closeStream();
}

void StreamSession::closeStream() noexcept {
    if (stream_) stream_->close();
}

void StreamSession::run(Exchange& exchange) {
    if (!isOpen()) throw serverGone();
    try {
        runExchange(exchange, channel_, *this);
    } catch (...) {
        closeStream();  // the stream is out of step; later calls report the server gone
        throw;
    }
    if (exchange.serverStatus()) serverStatus_ = *exchange.serverStatus();
    if (exchange.error()) {
        if (!loggedIn_) closeStream();  // a refused login leaves nothing to talk to
        throw *exchange.error();
    }
}

void StreamSession::write(std::string_view bytes) {
    stopIfInterrupted();
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(currentDeadline() - Stream::Clock::now());
    const IoStatus status = stream_->writeAll(bytes, left);
    if (status == IoStatus::TimedOut) stopIfInterrupted();
    if (status != IoStatus::Ok) throw lost(status == IoStatus::TimedOut);
}

std::string StreamSession::read() {
    stopIfInterrupted();
    const auto deadline = currentDeadline();
    std::string bytes;
    while (true) {
        if (stream_->receiveSome(bytes) != IoStatus::Ok) throw lost(false);
        if (!bytes.empty()) break;
        if (!awaitServer(true, false, deadline)) {
            stopIfInterrupted();
            throw lost(true);
        }
    }
    everReceived_ = true;
    bytesReceived_ += bytes.size();
    return bytes;
}

bool StreamSession::awaitServer(bool forRead, bool forWrite, Stream::Clock::time_point deadline) {
    if (!waitListener_ || !loggedIn_ || quitting_) return stream_->await(forRead, forWrite, deadline);
    using Clock = Stream::Clock;
    // Whichever way the wait ends, a wait that was told is told to be over.
    struct ToldWait {
        const StreamSession& session;
        const Clock::time_point start = Clock::now();
        bool told = false;
        std::chrono::milliseconds waited() const {
            return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        }
        ~ToldWait() {
            if (told) session.tellWait({waited(), true});
        }
    } wait{*this};
    Clock::time_point nextTold = wait.start + kAnswerWaitTold;
    while (true) {
        if (stream_->await(forRead, forWrite, std::min(deadline, nextTold))) return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline || rtl::interruptingSignal() != 0) return false;
        if (now >= nextTold) {
            wait.told = true;
            tellWait({wait.waited(), false});
            nextTold = Clock::now() + kAnswerWaitRetold;
        }
    }
}

// What the listener does (read the server's process list on a connection of its
// own, draw a line) must not disturb the statement it watches.
void StreamSession::tellWait(const AnswerWait& wait) const noexcept {
    try {
        waitListener_(wait);
    } catch (...) {
    }
}

void StreamSession::startTls() {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(currentDeadline() - Stream::Clock::now());
    stream_ = TlsStream::start(std::move(stream_), tls_, host_, left);
}

// Statements may run for as long as they take; logging in and quitting may not.
std::chrono::milliseconds StreamSession::currentTimeout() const noexcept {
    return loggedIn_ && !quitting_ ? statementTimeout_ : loginTimeout_;
}

// A peer that sends a byte now and then never lets a read's own timeout pass:
// the login as a whole has one deadline.
Stream::Clock::time_point StreamSession::currentDeadline() const noexcept {
    return loggedIn_ ? deadlineAfter(currentTimeout()) : loginDeadline_;
}

// A noted signal stops every exchange but the quit, which lets the server free the
// run's lock at once (it returns at once too: a wait ends on the signal).
void StreamSession::stopIfInterrupted() const {
    const int signal = rtl::interruptingSignal();
    if (signal != 0 && !quitting_) throw EInterrupted("interrupted by " + rtl::signalName(signal));
}

EMyError StreamSession::lost(bool timedOut) const {
    std::string during = !loggedIn_ ? (everReceived_ ? "at 'reading authorization packet'"
                                                     : "at 'reading initial communication packet'")
                                    : "during query";
    if (timedOut) {
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(currentTimeout());
        during += " (no answer within " + std::to_string(limit.count()) + " seconds)";
    }
    return serverLost(during);
}

}  // namespace mysql::net
