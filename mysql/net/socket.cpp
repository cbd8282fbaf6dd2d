/*
 * Opens non-blocking TCP connections and moves bytes over them under deadlines. Every wait goes
 * through waitUntilReady, which polls until the descriptor is ready or the deadline fixed at the
 * start of the call has passed. Connecting tries each resolved address in turn. writeAll and
 * readSome report failures as IoStatus values instead of throwing.
 */
#include "mysql/net/socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

namespace mysql::net {

namespace {

using Clock = std::chrono::steady_clock;
using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// Far-off deadlines are clamped so that adding the timeout never overflows.
Clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    constexpr auto kLongest = std::chrono::hours(24 * 365 * 100);
    // A negative timeout counts as zero. The cap of about a century keeps now() plus the timeout
    // within the clock's range.
    return Clock::now() + std::min<std::chrono::milliseconds>(std::max(timeout, std::chrono::milliseconds(0)), kLongest);
}

AddressList resolve(const std::string& host, std::uint16_t port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    // A failed lookup yields an empty list, so connect tries no address and returns nothing.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) found = nullptr;
    return AddressList(found, &freeaddrinfo);
}

// A non-blocking connect finished within the deadline and without error.
bool connectOne(int fd, const addrinfo& address, Clock::time_point deadline) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) return true;
    // EINPROGRESS means the connect goes on in the background. Its outcome is read from SO_ERROR
    // once the socket turns writable.
    if (errno != EINPROGRESS) return false;
    if (!waitUntilReady(fd, POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

}  // namespace

bool waitUntilReady(int fd, short events, Clock::time_point deadline) {
    constexpr auto kLongestSlice = std::chrono::milliseconds(3600 * 1000);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        // duration_cast truncates, so the extra millisecond keeps poll from waking just short of
        // the deadline: with 1.7 ms left, left is 1 and poll waits 2. The one-hour cap keeps the
        // count within poll's int.
        const auto slice = std::min(left + std::chrono::milliseconds(1), kLongestSlice);
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        // Readiness includes error and hang-up states, which the caller's next send or recv then
        // reports.
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the next call reports the error
    }
}

std::optional<TcpSocket> TcpSocket::connect(const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds timeout) {
    const AddressList addresses = resolve(host, port);
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        TcpSocket socket(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                  address->ai_protocol));
        if (!socket.isOpen()) continue;
        // Each address gets a fresh deadline of the whole timeout. A socket whose connect fails is
        // closed by its destructor as the loop moves on.
        if (!connectOne(socket.fd_, *address, deadlineAfter(timeout))) continue;
        // Requests are written whole; there is nothing to gain from Nagle's delay.
        int on = 1;
        setsockopt(socket.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return socket;
    }
    return std::nullopt;
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), chunk_(std::move(other.chunk_)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        close();
        // The other object keeps -1, so its destructor closes nothing.
        fd_ = std::exchange(other.fd_, -1);
        chunk_ = std::move(other.chunk_);
    }
    return *this;
}

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

IoStatus TcpSocket::writeAll(std::string_view bytes, std::chrono::milliseconds timeout) {
    // One deadline covers every partial send of the buffer.
    const auto deadline = deadlineAfter(timeout);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL: a peer that has gone is an error to report, not a SIGPIPE.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitUntilReady(fd_, POLLOUT, deadline)) return IoStatus::TimedOut;
        } else if (!(sent < 0 && errno == EINTR)) {
            return IoStatus::Closed;
        }
    }
    return IoStatus::Ok;
}

ReadResult TcpSocket::readSome(std::chrono::milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    constexpr std::size_t kChunk = 64 * 1024;
    // The 64 KB buffer belongs to the socket and is reused, and each call returns at most that
    // much.
    chunk_.resize(kChunk);
    while (true) {
        const ssize_t got = ::recv(fd_, chunk_.data(), chunk_.size(), 0);
        if (got > 0) return {IoStatus::Ok, std::string(chunk_.data(), static_cast<std::size_t>(got))};
        // A return of 0 from recv is the peer's orderly shutdown.
        if (got == 0) return {IoStatus::Closed, {}};
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitUntilReady(fd_, POLLIN, deadline)) return {IoStatus::TimedOut, {}};
        } else if (errno != EINTR) {
            return {IoStatus::Closed, {}};
        }
    }
}

}  // namespace mysql::net
