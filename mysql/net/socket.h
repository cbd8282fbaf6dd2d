#pragma once
// A TCP connection with timeouts. The socket is non-blocking and every wait goes
// through poll(), in slices short enough for poll's int milliseconds, so that a
// one-year statement timeout is honoured as well as a 15-second login timeout.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mysql::net {

enum class IoStatus { Ok, Closed, TimedOut };

struct ReadResult {
    IoStatus status = IoStatus::Ok;
    std::string bytes;  // at least one byte when status is Ok
};

class TcpSocket {
public:
    // Tries every address the host name resolves to, each for at most timeout.
    // Nothing when none of them accepts the connection.
    static std::optional<TcpSocket> connect(const std::string& host, std::uint16_t port,
                                            std::chrono::milliseconds timeout);

    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket();

    // Closed: the peer reset or closed the connection.
    IoStatus writeAll(std::string_view bytes, std::chrono::milliseconds timeout);
    // Closed: the peer closed the connection (end of stream) or reset it.
    ReadResult readSome(std::chrono::milliseconds timeout);
    void close() noexcept;
    bool isOpen() const noexcept { return fd_ >= 0; }

private:
    explicit TcpSocket(int fd) noexcept : fd_(fd) {}

    int fd_ = -1;
    std::vector<char> chunk_;  // reused by every read: a result arrives in many reads
};

// Waits until fd is ready for events or the deadline passes; false on timeout.
// Errors and hang-ups count as ready, so that the following call reports them.
bool waitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

}  // namespace mysql::net
