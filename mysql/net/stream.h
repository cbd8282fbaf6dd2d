#pragma once
// A byte stream to the server with timeouts: a plain socket (TCP or Unix) or TLS
// over a TCP socket. Every wait goes through poll(), in slices short enough for
// poll's int milliseconds, so that a one-year statement timeout is honoured as
// well as a 15-second login timeout.
#include <chrono>
#include <string>
#include <string_view>

namespace mysql::net {

enum class IoStatus { Ok, Closed, TimedOut };

struct ReadResult {
    IoStatus status = IoStatus::Ok;
    std::string bytes;  // at least one byte when status is Ok
};

class Stream {
public:
    virtual ~Stream() = default;

    // Closed: the peer reset or closed the connection.
    virtual IoStatus writeAll(std::string_view bytes, std::chrono::milliseconds timeout) = 0;
    // Closed: the peer closed the connection (end of stream) or reset it.
    virtual ReadResult readSome(std::chrono::milliseconds timeout) = 0;
    virtual void close() noexcept = 0;
    virtual bool isOpen() const noexcept = 0;
};

// Waits until fd is ready for events or the deadline passes; false on timeout.
// Errors and hang-ups count as ready, so that the following call reports them.
bool waitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

// Now plus the timeout; far-off deadlines are clamped so that the sum never overflows.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout);

}  // namespace mysql::net
