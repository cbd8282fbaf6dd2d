#pragma once
// Packet framing: a 3-byte payload length and a 1-byte sequence id before every
// payload. A payload of 0xFFFFFF bytes or more goes out as 0xFFFFFF-byte frames
// followed by a shorter (possibly empty) one; reading joins such frames again.
// Each command starts a new sequence at 0; client and server number their
// packets in turn within it, so a packet with another id means the stream is lost.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mysql::net {

inline constexpr std::size_t kMaxFramePayload = 0xFFFFFF;
inline constexpr std::size_t kFrameHeaderSize = 4;
// The largest max_allowed_packet the client takes (the server's own cannot exceed
// 1 GB); memory grows only as bytes actually arrive.
inline constexpr std::size_t kMaxPacketSize = std::size_t{1} << 30;

// The largest packet accepted before the login is done: a greeting, an
// authentication request, a server's RSA key and the login's OK or ERR are a few
// KiB at most, and a peer that has not yet shown it is the server gets no room
// to make the client hold more.
inline constexpr std::size_t kMaxLoginPacketSize = std::size_t{1} << 20;

class PacketChannel {
public:
    // Starts a new command: the next packet, written or read, has sequence id 0, or
    // the given one when the request before the answer took several frames.
    void resetSequence(std::uint8_t next = 0) noexcept { sequence_ = next; }

    // The frames of one outgoing payload, numbered from the current sequence id.
    std::string frame(std::string_view payload);

    // The largest packet taken from here on; a larger one is refused as soon as its
    // frame header shows it, before its bytes are waited for. During the login a
    // larger packet is malformed; afterwards it is over the client's
    // max_allowed_packet (error 2020, as the clients give it).
    void limitLoginPacketSize(std::size_t limit) noexcept {
        limit_ = limit;
        loggingIn_ = true;
    }
    void limitPacketSize(std::size_t limit) noexcept {
        limit_ = limit;
        loggingIn_ = false;
    }

    // Bytes as they came from the socket.
    void feed(std::string_view bytes);
    // The next complete payload, or nothing until more bytes are fed. Throws
    // EMyError on a wrong sequence id (malformed packet) or a packet over the limit.
    std::optional<std::string> nextPacket();
    // Bytes fed but not yet taken as packets.
    std::size_t buffered() const noexcept { return input_.size() - consumed_; }

private:
    void compact();

    std::uint8_t sequence_ = 0;
    std::string input_;
    std::size_t consumed_ = 0;
    std::size_t limit_ = kMaxPacketSize;
    bool loggingIn_ = false;
};

}  // namespace mysql::net
