#pragma once
// Drives an exchange from bytes instead of a socket: the server's side of the
// conversation is given up front and handed out in slices of a chosen size (so
// that packets arrive split at every point); what the client writes is kept.
// Running out of server bytes is a lost connection. Starting TLS only notes where
// in the client's bytes it happened; the conversation goes on in the clear bytes
// given. For tests and fuzzing.
#include <cstddef>
#include <optional>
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
    void startTls() override { tlsStartedAfter_ = written_.size(); }

    const std::string& written() const noexcept { return written_; }
    // How many bytes the client had written when it started TLS; nothing if it did not.
    std::optional<std::size_t> tlsStartedAfter() const noexcept { return tlsStartedAfter_; }

private:
    std::string serverBytes_;
    std::size_t sliceSize_;
    std::size_t position_ = 0;
    std::string written_;
    std::optional<std::size_t> tlsStartedAfter_;
};

// Runs the exchange against the given server bytes and raises its error() as a
// session would. Returns the bytes the client wrote.
std::string replayExchange(Exchange& exchange, std::string serverBytes, std::size_t sliceSize = 4096);

}  // namespace mysql::net
