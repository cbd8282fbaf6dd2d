#include "tests/support/loopback_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

LoopbackSocket openLoopbackSocket(int backlog) {
    LoopbackSocket opened;
    opened.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The calls run in order and stop at the first failure. With a backlog of 0, listen is
    // skipped. The descriptor is closed before throwing, so a failure leaves nothing open.
    if (opened.fd < 0 || ::bind(opened.fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (backlog > 0 && ::listen(opened.fd, backlog) != 0) ||
        ::getsockname(opened.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (opened.fd >= 0) ::close(opened.fd);
        throw std::runtime_error("cannot open a socket on a loopback port");
    }
    opened.port = ntohs(address.sin_port);
    return opened;
}

}  // namespace testing_support
