// Session::open: picks the transport as the standard clients do, connects, logs in.
#include "mysql/net/client_errors.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/socket_stream.h"
#include "mysql/net/stream_session.h"
#include "mysql/net/wire/handshake.h"

namespace mysql {

namespace {

// "localhost" (or no host at all) means the Unix socket; 127.0.0.1, ::1 and every
// other name mean TCP.
bool usesUnixSocket(const ConnectParams& params) {
    switch (params.protocol) {
    case Protocol::Socket: return true;
    case Protocol::Tcp: return false;
    case Protocol::Auto: break;
    }
    return params.host.empty() || params.host == "localhost";
}

}  // namespace

std::unique_ptr<Session> Session::open(const ConnectParams& params) {
    net::LoginSettings settings{params.user, params.password, params.database, std::nullopt,
                                params.getServerPublicKey, params.serverPublicKeyPath};
    if (params.characterSet) {
        settings.collation = net::defaultCollationOf(*params.characterSet);
        if (!settings.collation) throw net::unknownCharacterSet(*params.characterSet);
    }
    settings.sslMode = params.tls.mode;
    settings.overLocalSocket = usesUnixSocket(params);
    const std::string host = params.host.empty() ? "localhost" : params.host;
    // Connecting and logging in share one deadline.
    const auto deadline = net::deadlineAfter(params.loginTimeout);
    std::unique_ptr<net::Stream> stream;
    if (settings.overLocalSocket)
        stream = net::SocketStream::connectUnix(params.socketPath, params.loginTimeout);
    else
        stream = net::SocketStream::connectTcp(host, params.port, params.loginTimeout);
    auto session = std::make_unique<net::StreamSession>(std::move(stream), params, host);
    session->login(settings, deadline);
    return session;
}

}  // namespace mysql
