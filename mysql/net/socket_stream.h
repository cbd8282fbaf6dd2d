#pragma once
// A connected socket, TCP or Unix-domain, as a Stream. The socket is non-blocking;
// waits go through poll() with the caller's deadline.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/net/stream.h"

namespace mysql::net {

class SocketStream final : public Stream {
public:
    // Tries every address the host name resolves to, each for at most timeout.
    // Throws EMyError: 2005 when the name does not resolve, EUnreachable 2003 with
    // the last address's system error when no address accepts the connection.
    // The connection is kept alive by TCP keepalive probes, so that a peer that
    // vanished (host down, cable cut) ends a read within minutes.
    static std::unique_ptr<SocketStream> connectTcp(const std::string& host, std::uint16_t port,
                                                    std::chrono::milliseconds timeout);
    // Throws EUnreachable 2002 with the system's error number when the socket cannot be reached.
    static std::unique_ptr<SocketStream> connectUnix(const std::string& path, std::chrono::milliseconds timeout);

    explicit SocketStream(int fd) noexcept : fd_(fd) {}
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;
    ~SocketStream() override;

    IoStatus sendSome(std::string_view& bytes) override;
    IoStatus receiveSome(std::string& into) override;
    bool await(bool forRead, bool forWrite, Clock::time_point deadline) override;
    void close() noexcept override;
    bool isOpen() const noexcept override { return fd_ >= 0; }

    // For TLS, which reads and writes the socket itself.
    int fd() const noexcept { return fd_; }

private:
    int fd_ = -1;
    std::vector<char> chunk_;  // reused by every read: a result arrives in many reads
};

}  // namespace mysql::net
