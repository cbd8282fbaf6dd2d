#include "mysql/net/stream_session.h"

#include "mysql/net/client_errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/tls/tls_stream.h"

namespace mysql::net {

StreamSession::StreamSession(std::unique_ptr<Stream> stream, const ConnectParams& params, std::string host)
    : stream_(std::move(stream)),
      tls_(params.tls),
      host_(std::move(host)),
      loginTimeout_(params.loginTimeout),
      statementTimeout_(params.statementTimeout) {}

StreamSession::~StreamSession() { quit(); }

void StreamSession::login(const LoginSettings& settings) {
    LoginExchange exchange(settings);
    run(exchange);
    serverVersion_ = exchange.serverVersion();
    loggedIn_ = true;
}

QueryResult StreamSession::query(std::string_view sql) {
    QueryExchange exchange(sql);
    run(exchange);
    return std::move(exchange.result());
}

void StreamSession::selectDatabase(std::string_view name) {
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
    const IoStatus status = stream_->writeAll(bytes, currentTimeout());
    if (status != IoStatus::Ok) throw lost(status == IoStatus::TimedOut);
}

std::string StreamSession::read() {
    ReadResult result = stream_->readSome(currentTimeout());
    if (result.status != IoStatus::Ok) throw lost(result.status == IoStatus::TimedOut);
    everReceived_ = true;
    return std::move(result.bytes);
}

void StreamSession::startTls() {
    stream_ = TlsStream::start(std::move(stream_), tls_, host_, loginTimeout_);
}

// Statements may run for as long as they take; logging in and quitting may not.
std::chrono::milliseconds StreamSession::currentTimeout() const noexcept {
    return loggedIn_ && !quitting_ ? statementTimeout_ : loginTimeout_;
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
