#pragma once
// A byte stream to the server with timeouts: a plain socket (TCP or Unix) or TLS
// over a TCP socket. The socket never blocks: sendSome() and receiveSome() move
// what can be moved at once, and await() waits for either direction, so that one
// loop can send and read at the same time. Every wait goes through poll(), in
// slices short enough for poll's int milliseconds, so that a one-year statement
// timeout is honoured as well as a 15-second login timeout.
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
    using Clock = std::chrono::steady_clock;

    virtual ~Stream() = default;

    // Sends what the link takes now, possibly nothing, and removes it from the front
    // of bytes. Closed: the peer reset or closed the connection.
    virtual IoStatus sendSome(std::string_view& bytes) = 0;
    // Appends what has arrived, possibly nothing. Closed: the peer closed the
    // connection (end of stream) or reset it.
    virtual IoStatus receiveSome(std::string& into) = 0;
    // Waits until bytes have arrived (forRead) or the link takes more (forWrite);
    // false when the deadline passed first.
    virtual bool await(bool forRead, bool forWrite, Clock::time_point deadline) = 0;
    virtual void close() noexcept = 0;
    virtual bool isOpen() const noexcept = 0;

    // Sends all of bytes, waiting as long as the timeout allows.
    IoStatus writeAll(std::string_view bytes, std::chrono::milliseconds timeout);
    // Waits for at least one byte.
    ReadResult readSome(std::chrono::milliseconds timeout);
};

// Waits until fd is ready for events or the deadline passes; false on timeout.
// Errors and hang-ups count as ready, so that the following call reports them.
bool waitUntilReady(int fd, short events, std::chrono::steady_clock::time_point deadline);

// Now plus the timeout; far-off deadlines are clamped so that the sum never overflows.
std::chrono::steady_clock::time_point deadlineAfter(std::chrono::milliseconds timeout);

}  // namespace mysql::net
