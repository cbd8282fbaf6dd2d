/*
 * Session::open builds the login settings, connects a TcpSocket within the login timeout and logs
 * a TcpSession in. TcpSession runs each exchange through runExchange with itself as transport. Its
 * write and read use the login timeout until the login succeeds and again while quitting, and the
 * statement timeout otherwise. Any failure in an exchange closes the socket, so later calls report
 * the server gone.
 */
#include "mysql/net/tcp_session.h"

#include "mysql/net/client_errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/wire/handshake.h"

namespace mysql {

std::unique_ptr<Session> Session::open(const ConnectParams& params) {
    net::LoginSettings settings{params.user, params.password, params.database, std::nullopt,
                                params.getServerPublicKey, params.serverPublicKeyPath};
    // An unknown character set throws before any connection is made.
    if (params.characterSet) {
        settings.collation = net::defaultCollationOf(*params.characterSet);
        if (!settings.collation) throw net::unknownCharacterSet(*params.characterSet);
    }
    auto socket = net::TcpSocket::connect(params.host, params.port, params.loginTimeout);
    // TcpSocket::connect gives back no error number, so none is reported.
    if (!socket) throw net::connectFailed(params.host);
    auto session = std::make_unique<net::TcpSession>(std::move(*socket), params);
    // When login throws, the session is destroyed; its quit sends nothing because loggedIn_ is
    // still false, and only closes the socket.
    session->login(settings);
    return session;
}

}  // namespace mysql

namespace mysql::net {

TcpSession::TcpSession(TcpSocket socket, const ConnectParams& params)
    : socket_(std::move(socket)), loginTimeout_(params.loginTimeout), statementTimeout_(params.statementTimeout) {}

TcpSession::~TcpSession() { quit(); }

void TcpSession::login(const LoginSettings& settings) {
    LoginExchange exchange(settings);
    run(exchange);
    serverVersion_ = exchange.serverVersion();
    // Set only after a successful run. It switches the timeout to the statement timeout and
    // lost()'s wording to "during query".
    loggedIn_ = true;
}

QueryResult TcpSession::query(std::string_view sql) {
    QueryExchange exchange(sql);
    run(exchange);
    return std::move(exchange.result());
}

void TcpSession::selectDatabase(std::string_view name) {
    InitDbExchange exchange(name);
    run(exchange);
}

// The server closes its end on COM_QUIT; there is no answer to wait for. Nothing
// that goes wrong here matters any more: the socket is closed either way.
void TcpSession::quit() noexcept {
    if (socket_.isOpen() && loggedIn_) {
        // Set before the exchange, so its write and read use the login timeout rather than a
        // possibly very long statement timeout.
        quitting_ = true;
        try {
            QuitExchange exchange;
            runExchange(exchange, channel_, *this);
        } catch (...) {
        }
    }
    socket_.close();
}

void TcpSession::run(Exchange& exchange) {
    if (!socket_.isOpen()) throw serverGone();
    try {
        runExchange(exchange, channel_, *this);
    } catch (...) {
        socket_.close();  // the stream is out of step; later calls report the server gone
        throw;
    }
    // The server status is kept even when the exchange ends in an error.
    if (exchange.serverStatus()) serverStatus_ = *exchange.serverStatus();
    if (exchange.error()) {
        if (!loggedIn_) socket_.close();  // a refused login leaves nothing to talk to
        throw *exchange.error();
    }
}

void TcpSession::write(std::string_view bytes) {
    // Each write and each read gets the whole timeout anew, not a share of one deadline for the
    // exchange.
    const IoStatus status = socket_.writeAll(bytes, currentTimeout());
    if (status != IoStatus::Ok) throw lost(status == IoStatus::TimedOut);
}

std::string TcpSession::read() {
    ReadResult result = socket_.readSome(currentTimeout());
    if (result.status != IoStatus::Ok) throw lost(result.status == IoStatus::TimedOut);
    // Tells lost() which stage of the login failed.
    everReceived_ = true;
    return std::move(result.bytes);
}

// Statements may run for as long as they take; logging in and quitting may not.
std::chrono::milliseconds TcpSession::currentTimeout() const noexcept {
    return loggedIn_ && !quitting_ ? statementTimeout_ : loginTimeout_;
}

EMyError TcpSession::lost(bool timedOut) const {
    std::string during = !loggedIn_ ? (everReceived_ ? "at 'reading authorization packet'"
                                                     : "at 'reading initial communication packet'")
                                    : "during query";
    if (timedOut) {
        // Truncates: 15000 ms reads "15 seconds", 1500 ms reads "1 seconds".
        const auto limit = std::chrono::duration_cast<std::chrono::seconds>(currentTimeout());
        during += " (no answer within " + std::to_string(limit.count()) + " seconds)";
    }
    return serverLost(during);
}

}  // namespace mysql::net
