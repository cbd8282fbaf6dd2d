/*
 * Writes raw payloads of server messages one field at a time, built from two integer encoders: a
 * fixed-width little-endian writer and the length-encoded form built on it. Strings are prefixed
 * with that length or closed with a NUL, as each message needs. Every helper is inline and keeps
 * no state, and none checks its arguments. hex feeds comparisons so that mismatches print as
 * readable text.
 */
#pragma once
// Builders of server packets for the protocol tests: a greeting with a chosen
// collation and plugin, OK, ERR, EOF, column definitions and rows, and framing.
// They write the bytes out field by field as the protocol documents them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rtl/hex_text.h"

namespace mysql_net_test {

// Writes the lowest width bytes, least significant first, and drops higher bits; le(0x1234, 3)
// gives 34 12 00.
inline std::string le(std::uint64_t value, std::size_t width) {
    std::string out;
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Values under 251 take one byte, up to 0xFFFF get 0xFC plus 2 bytes, up to 0xFFFFFF get 0xFD plus
// 3, and larger ones 0xFE plus 8; 300 becomes FC 2C 01.
inline std::string lenenc(std::uint64_t value) {
    if (value < 251) return le(value, 1);
    if (value < 0x10000) return "\xFC" + le(value, 2);
    if (value < 0x1000000) return "\xFD" + le(value, 3);
    return "\xFE" + le(value, 8);
}

inline std::string lenencText(const std::string& text) { return lenenc(text.size()) + text; }

// One frame: 3-byte length, sequence id, payload (shorter than 16 MB).
inline std::string frame(std::uint8_t sequence, const std::string& payload) {
    // le(..., 3) keeps only 24 bits of the size, so a larger payload would get a wrong length.
    return le(payload.size(), 3) + static_cast<char>(sequence) + payload;
}

inline const std::string kNonce = "abcdefghijklmnopqrst";  // 20 bytes, as servers send

struct GreetingFields {
    std::uint8_t collation = 8;
    std::string plugin = "mysql_native_password";
    std::string nonce = kNonce;
    // PROTOCOL_41 | SECURE_CONNECTION | PLUGIN_AUTH | PLUGIN_AUTH_LENENC | CONNECT_WITH_DB
    // | FOUND_ROWS | LONG_FLAG | TRANSACTIONS | LOCAL_FILES | MULTI_STATEMENTS
    std::uint32_t capabilities = 0x00200000 | 0x00080000 | 0x00010000 | 0x8000 | 0x2000 | 0x0200 | 0x80 | 0x8 |
                                 0x4 | 0x2;
    std::string version = "10.11.6-MariaDB";
};

// The nonce is split into its first 8 bytes and the rest, each followed by a NUL. The capabilities
// go in as low and high 16-bit halves around the collation and status. The byte before the ten
// reserved zeros is the nonce length plus one, 21 by default.
inline std::string greeting(const GreetingFields& fields = {}) {
    std::string out = "\x0A" + fields.version + std::string(1, '\0') + le(42, 4);
    out += fields.nonce.substr(0, 8) + std::string(1, '\0');
    out += le(fields.capabilities & 0xFFFF, 2) + static_cast<char>(fields.collation) + le(0x0002, 2);
    out += le(fields.capabilities >> 16, 2) + static_cast<char>(fields.nonce.size() + 1) + std::string(10, '\0');
    out += fields.nonce.substr(8) + std::string(1, '\0');
    out += fields.plugin + std::string(1, '\0');
    return out;
}

inline std::string ok(std::uint64_t affected = 0, std::uint64_t insertId = 0, std::uint16_t status = 0x0002,
                      std::uint16_t warnings = 0, const std::string& info = "") {
    std::string out = std::string(1, '\0') + lenenc(affected) + lenenc(insertId) + le(status, 2) + le(warnings, 2);
    // Info is appended only when non-empty, so a default ok() is 7 bytes long.
    if (!info.empty()) out += lenencText(info);
    return out;
}

inline std::string err(std::uint16_t code, const std::string& state, const std::string& message) {
    return "\xFF" + le(code, 2) + "#" + state + message;
}

inline std::string eof(std::uint16_t status = 0x0002, std::uint16_t warnings = 0) {
    return "\xFE" + le(warnings, 2) + le(status, 2);
}

// 0x0C is the length of the fixed block: charset 2, length 4, type 1, flags 2 and three zero
// bytes.
inline std::string columnDefinition(const std::string& name, std::uint8_t type = 0xFD,
                                    std::uint16_t charset = 8, std::uint16_t flags = 0) {
    return lenencText("def") + lenencText("db") + lenencText("t") + lenencText("t") + lenencText(name) +
           lenencText(name) + "\x0C" + le(charset, 2) + le(255, 4) + static_cast<char>(type) + le(flags, 2) +
           std::string(1, '\0') + std::string(2, '\0');
}

inline std::string row(const std::vector<std::optional<std::string>>& cells) {
    std::string out;
    // 0xFB marks NULL because lenenc never starts with it: values of 251 and more begin with 0xFC,
    // 0xFD or 0xFE.
    for (const auto& cell : cells) out += cell ? lenencText(*cell) : std::string("\xFB");
    return out;
}

inline std::string authSwitch(const std::string& plugin, const std::string& nonce = kNonce) {
    return "\xFE" + plugin + std::string(1, '\0') + nonce + std::string(1, '\0');
}

inline std::string authMoreData(const std::string& data) { return "\x01" + data; }

inline std::string hex(const std::string& bytes) { return rtl::hexText(bytes); }

}  // namespace mysql_net_test
