/*
 * Builds deadlines and the poll-based wait, and on top of them the waiting writeAll and readSome
 * over a subclass's non-blocking primitives.
 */
#include "mysql/net/stream.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "rtl/interruption.h"

namespace mysql::net {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    // A negative timeout becomes zero, so the deadline is now and the first wait fails. Anything
    // over a century is clamped so the addition cannot overflow.
    constexpr auto kLongest = std::chrono::hours(24 * 365 * 100);
    return Clock::now() +
           std::min<std::chrono::milliseconds>(std::max(timeout, std::chrono::milliseconds(0)), kLongest);
}

bool waitUntilReady(int fd, short events, Clock::time_point deadline) {
    constexpr auto kLongestSlice = std::chrono::milliseconds(3600 * 1000);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // poll's EINTR loops back here, where a noted signal ends the wait as a timeout.
        if (left.count() <= 0 || rtl::interruptingSignal() != 0) return false;
        // The extra millisecond makes up for truncation: 2.7 ms left casts to 2, and polls 3, so
        // poll does not wake just short of the deadline and spin. The one-hour cap fits poll's
        // int.
        const auto slice = std::min(left + std::chrono::milliseconds(1), kLongestSlice);
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the next call reports the error
    }
}

IoStatus Stream::writeAll(std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    while (!bytes.empty()) {
        const std::size_t before = bytes.size();
        if (const IoStatus status = sendSome(bytes); status != IoStatus::Ok) return status;
        // Waits only when sendSome moved nothing.
        if (bytes.size() == before && !await(false, true, deadline)) return IoStatus::TimedOut;
    }
    return IoStatus::Ok;
}

ReadResult Stream::readSome(std::chrono::milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    ReadResult result;
    while (true) {
        result.status = receiveSome(result.bytes);
        if (result.status != IoStatus::Ok || !result.bytes.empty()) return result;
        if (!await(true, false, deadline)) return {IoStatus::TimedOut, {}};
    }
}

}  // namespace mysql::net
