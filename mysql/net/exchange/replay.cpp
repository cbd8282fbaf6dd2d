/*
 * Feeds a recorded server side to an exchange in fixed-size slices and keeps what the client
 * writes, so that an exchange runs without a socket.
 */
#include "mysql/net/exchange/replay.h"

#include <algorithm>

#include "mysql/net/client_errors.h"

namespace mysql::net {

ReplayTransport::ReplayTransport(std::string serverBytes, std::size_t sliceSize)
    : serverBytes_(std::move(serverBytes)), sliceSize_(std::max<std::size_t>(sliceSize, 1)) {}

std::string ReplayTransport::read() {
    if (position_ == serverBytes_.size()) throw serverLost();
    // With 10 bytes and slices of 4, the reads return 4, 4 and 2 bytes, and the fourth read
    // throws.
    const std::size_t length = std::min(sliceSize_, serverBytes_.size() - position_);
    std::string slice = serverBytes_.substr(position_, length);
    position_ += length;
    return slice;
}

std::string replayExchange(Exchange& exchange, std::string serverBytes, std::size_t sliceSize) {
    ReplayTransport transport(std::move(serverBytes), sliceSize);
    PacketChannel channel;
    runExchange(exchange, channel, transport);
    if (exchange.error()) throw *exchange.error();
    return transport.written();
}

}  // namespace mysql::net
