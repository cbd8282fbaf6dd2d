/*
 * Opens non-blocking TCP and Unix-domain sockets and gives Stream its primitives over them.
 * connectTcp resolves the host, tries each address with a fresh socket and deadline, and keeps the
 * last address's error for the exception it throws when none connects. A TCP connection that
 * succeeds gets TCP_NODELAY and keepalive probes. sendSome and receiveSome retry only after EINTR
 * and report a would-block as Ok with nothing moved, leaving every wait to await and its caller's
 * deadline. An fd_ of -1 marks the stream closed.
 */
#include "mysql/net/socket_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mysql/net/client_errors.h"

namespace mysql::net {

namespace {

using Clock = std::chrono::steady_clock;
using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// A dead peer is noticed after about two minutes of silence: the first probe after
// a minute, then six more ten seconds apart.
constexpr int kKeepAliveIdleSeconds = 60;
constexpr int kKeepAliveIntervalSeconds = 10;
constexpr int kKeepAliveProbes = 6;

// AF_UNSPEC returns IPv4 and IPv6 results alike, in resolver order. A failure throws; EAI_SYSTEM
// means the real cause is in errno. The returned list frees itself with freeaddrinfo.
AddressList resolve(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0) throw unknownHost(host, status == EAI_SYSTEM ? errno : status);
    return AddressList(found, &freeaddrinfo);
}

// A non-blocking connect finished within the deadline; the errno it ended with otherwise.
int connectOne(int fd, const sockaddr* address, socklen_t length, Clock::time_point deadline) {
    // A non-blocking connect can finish at once or return EINPROGRESS. Writability then marks the
    // end, and SO_ERROR holds the outcome (0 or, say, ECONNREFUSED). A timeout becomes ETIMEDOUT,
    // so the caller treats it like any other failed address.
    if (::connect(fd, address, length) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    if (!waitUntilReady(fd, POLLOUT, deadline)) return ETIMEDOUT;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
    return error;
}

// setsockopt's result is ignored, so an option the system refuses leaves the connection usable.
void setOption(int fd, int level, int name, int value) { setsockopt(fd, level, name, &value, sizeof value); }

void keepAlive(int fd) {
    // SO_KEEPALIVE turns probing on; the three TCP_ options set its timing for this socket alone.
    setOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
    setOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes);
}

}  // namespace

std::unique_ptr<SocketStream> SocketStream::connectTcp(const std::string& host, std::uint16_t port,
                                                       std::chrono::milliseconds timeout) {
    const AddressList addresses = resolve(host, port);
    // Keeps ECONNREFUSED only when the loop runs no turn at all.
    int lastError = ECONNREFUSED;  // what the last address tried ended with
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        // A failed attempt's stream is destroyed when the loop moves on, and its destructor closes
        // the descriptor.
        auto stream = std::make_unique<SocketStream>(
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol));
        if (!stream->isOpen()) {
            lastError = errno;
            continue;
        }
        // The deadline is taken again for each address, so each gets the whole timeout: three
        // addresses at 5 s each may take up to 15 s in all.
        lastError = connectOne(stream->fd_, address->ai_addr, address->ai_addrlen, deadlineAfter(timeout));
        if (lastError != 0) continue;
        // Requests are written whole; there is nothing to gain from Nagle's delay.
        setOption(stream->fd_, IPPROTO_TCP, TCP_NODELAY, 1);
        keepAlive(stream->fd_);
        return stream;
    }
    throw connectFailed(host, port, lastError);
}

std::unique_ptr<SocketStream> SocketStream::connectUnix(const std::string& path, std::chrono::milliseconds timeout) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the zeroed address supplies. A path as
    // long as sun_path is refused, and so is an empty one, both with ENAMETOOLONG.
    if (path.empty() || path.size() >= sizeof address.sun_path) throw socketUnreachable(path, ENAMETOOLONG);
    std::memcpy(address.sun_path, path.data(), path.size());
    auto stream = std::make_unique<SocketStream>(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!stream->isOpen()) throw socketUnreachable(path, errno);
    const int error = connectOne(stream->fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                                 deadlineAfter(timeout));
    if (error != 0) throw socketUnreachable(path, error);
    return stream;
}

SocketStream::~SocketStream() { close(); }

void SocketStream::close() noexcept {
    // fd_ is reset so that a later close, such as the destructor's, leaves alone a descriptor
    // number the system may have handed out again.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Sends until the link takes no more. On EAGAIN it returns Ok with bytes shortened by whatever
// went, and callers compare sizes to see progress. A send of 0 bytes or any other error counts as
// Closed.
IoStatus SocketStream::sendSome(std::string_view& bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that has gone is an error to report, not a SIGPIPE.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return IoStatus::Ok;
        } else if (!(sent < 0 && errno == EINTR)) {
            return IoStatus::Closed;
        }
    }
    return IoStatus::Ok;
}

// Returns after the first recv that gets data, so one call takes at most 64 KiB. A recv of 0 is
// end of stream (Closed); EAGAIN is Ok with into unchanged.
IoStatus SocketStream::receiveSome(std::string& into) {
    constexpr std::size_t kChunk = 64 * 1024;
    chunk_.resize(kChunk);
    while (true) {
        const ssize_t got = ::recv(fd_, chunk_.data(), chunk_.size(), 0);
        if (got > 0) {
            into.append(chunk_.data(), static_cast<std::size_t>(got));
            return IoStatus::Ok;
        }
        if (got == 0) return IoStatus::Closed;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::Ok;
        if (errno != EINTR) return IoStatus::Closed;
    }
}

bool SocketStream::await(bool forRead, bool forWrite, Clock::time_point deadline) {
    // poll reports errors and hang-ups even when neither direction is asked for.
    const short events = static_cast<short>((forRead ? POLLIN : 0) | (forWrite ? POLLOUT : 0));
    return waitUntilReady(fd_, events, deadline);
}

}  // namespace mysql::net
