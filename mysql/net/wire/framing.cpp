#include "mysql/net/wire/framing.h"

#include <algorithm>
#include <string>

#include "mysql/net/client_errors.h"
#include "mysql/net/wire/bytes.h"

namespace mysql::net {

namespace {

std::string sizeText(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

EMyError oversizedLoginPacket(std::size_t announced, std::size_t limit) {
    return malformedPacket("a packet of " + std::to_string(announced) + " bytes or more announced, over the " +
                           sizeText(limit) + " a packet may have before the login is done");
}

}  // namespace

std::string PacketChannel::frame(std::string_view payload) {
    ByteWriter out;
    std::size_t offset = 0;
    while (true) {
        const std::size_t chunk = std::min(payload.size() - offset, kMaxFramePayload);
        out.u24(static_cast<std::uint32_t>(chunk)).u8(sequence_++).raw(payload.substr(offset, chunk));
        offset += chunk;
        // A full frame says "more follows", so a payload that ends on a frame
        // boundary needs an empty frame to close it.
        if (chunk < kMaxFramePayload) break;
    }
    return out.take();
}

void PacketChannel::feed(std::string_view bytes) {
    compact();
    input_.append(bytes);
}

// Large results arrive as many packets; dropping the consumed head only now and
// then keeps reading linear.
void PacketChannel::compact() {
    if (consumed_ > 0 && (consumed_ == input_.size() || consumed_ >= (std::size_t{1} << 20))) {
        input_.erase(0, consumed_);
        consumed_ = 0;
    }
}

std::optional<std::string> PacketChannel::nextPacket() {
    // First check that every frame of the packet is here, then copy it out once.
    std::size_t pos = consumed_;
    std::size_t total = 0;
    std::uint8_t expected = sequence_;
    while (true) {
        if (input_.size() - pos < kFrameHeaderSize) return std::nullopt;
        ByteReader header(std::string_view(input_).substr(pos, kFrameHeaderSize));
        const std::size_t length = header.u24();
        const std::uint8_t id = header.u8();
        if (id != expected) throw outOfOrder(id, expected);
        total += length;
        if (total > limit_) throw loggingIn_ ? oversizedLoginPacket(total, limit_) : packetTooLarge();
        if (input_.size() - pos - kFrameHeaderSize < length) return std::nullopt;
        pos += kFrameHeaderSize + length;
        ++expected;
        if (length < kMaxFramePayload) break;
    }
    std::string payload;
    payload.reserve(total);
    while (consumed_ < pos) {
        ByteReader header(std::string_view(input_).substr(consumed_, kFrameHeaderSize));
        const std::size_t length = header.u24();
        payload.append(input_, consumed_ + kFrameHeaderSize, length);
        consumed_ += kFrameHeaderSize + length;
    }
    sequence_ = expected;
    return payload;
}

}  // namespace mysql::net
