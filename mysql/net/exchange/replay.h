#pragma once
// Drives an exchange from bytes instead of a socket: the server's side of the
// conversation is given up front and handed out in slices of a chosen size (so
// that packets arrive split at every point); what the client writes is kept.
// Running out of server bytes is a lost connection. For tests and fuzzing.
#include <cstddef>
#include <string>
#include <string_view>

#include "mysql/net/exchange/exchange.h"
#include "mysql/net/wire/framing.h"

namespace mysql::net {

class ReplayTransport : public Transport {
public:
    explicit ReplayTransport(std::string serverBytes, std::size_t sliceSize = 4096);

    void write(std::string_view bytes) override { written_.append(bytes); }
    std::string read() override;

    const std::string& written() const noexcept { return written_; }
    std::size_t unread() const noexcept { return serverBytes_.size() - position_; }

private:
    std::string serverBytes_;
    std::size_t sliceSize_;
    std::size_t position_ = 0;
    std::string written_;
};

// Runs the exchange against the given server bytes and raises its error() as a
// session would. Returns the bytes the client wrote.
std::string replayExchange(Exchange& exchange, std::string serverBytes, std::size_t sliceSize = 4096);

}  // namespace mysql::net
