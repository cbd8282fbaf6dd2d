#pragma once
// A TCP socket on a loopback port that the system picks, for the stand-ins of a
// server the tests put in a program's way (relays, proxies, scripted peers).
#include <cstdint>

namespace testing_support {

struct LoopbackSocket {
    int fd = -1;  // close-on-exec; the caller closes it
    std::uint16_t port = 0;
};

// Bound, and listening with this backlog; a backlog of 0 leaves it bound only, so
// that connections to the port are refused while nobody else can take it. Throws
// std::runtime_error when it cannot.
LoopbackSocket openLoopbackSocket(int backlog);

}  // namespace testing_support
