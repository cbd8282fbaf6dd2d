#pragma once
// The server's generic answers: OK, ERR and the end-of-rows EOF, and the
// kind of packet a first byte (and length) announces.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mysql::net {

struct OkPacket {
    std::uint64_t affectedRows = 0;
    std::uint64_t lastInsertId = 0;
    std::uint16_t statusFlags = 0;
    std::uint16_t warnings = 0;
    std::string info;
};

struct ErrPacket {
    std::uint16_t errorCode = 0;
    std::string sqlState;  // empty when the server sent none (errors before the handshake)
    std::string message;
};

struct EofPacket {
    std::uint16_t warnings = 0;
    std::uint16_t statusFlags = 0;
};

std::optional<OkPacket> decodeOk(std::string_view payload);
std::optional<ErrPacket> decodeErr(std::string_view payload);
std::optional<EofPacket> decodeEof(std::string_view payload);

bool isOk(std::string_view payload) noexcept;
bool isErr(std::string_view payload) noexcept;
// 0xFE starts both an EOF and a row whose first cell has an 8-byte length;
// an EOF is shorter than 9 bytes, such a row never is.
bool isEof(std::string_view payload) noexcept;

}  // namespace mysql::net
