/*
 * Tells OK, ERR and EOF packets apart by their first byte and decodes each into its struct. Each
 * decoder checks the header byte again itself, so it can be called without the matching is-test
 * first, and gives nothing for a wrong or truncated packet.
 */
#include "mysql/net/wire/responses.h"

#include "mysql/net/wire/bytes.h"
#include "mysql/net/wire/constants.h"

namespace mysql::net {

namespace {
// An empty payload yields 0, which equals header::kOk; that is why isOk tests for emptiness
// itself.
std::uint8_t firstByte(std::string_view payload) noexcept {
    return payload.empty() ? 0 : static_cast<std::uint8_t>(payload[0]);
}
}  // namespace

bool isOk(std::string_view payload) noexcept { return !payload.empty() && firstByte(payload) == header::kOk; }
bool isErr(std::string_view payload) noexcept { return !payload.empty() && firstByte(payload) == header::kErr; }
bool isEof(std::string_view payload) noexcept {
    // Example: a 5-byte 0xFE packet is an EOF; a 9-byte one is taken as a row.
    return !payload.empty() && firstByte(payload) == header::kEof && payload.size() < 9;
}

std::optional<OkPacket> decodeOk(std::string_view payload) {
    ByteReader in(payload);
    if (in.u8() != header::kOk) return std::nullopt;
    OkPacket ok;
    ok.affectedRows = in.lenencInt();
    ok.lastInsertId = in.lenencInt();
    ok.statusFlags = in.u16();
    ok.warnings = in.u16();
    // The human-readable info ("Rows matched: ...") is length-encoded when present.
    if (!in.atEnd()) ok.info = in.lenencString();
    if (!in.ok()) return std::nullopt;
    return ok;
}

std::optional<ErrPacket> decodeErr(std::string_view payload) {
    ByteReader in(payload);
    if (in.u8() != header::kErr) return std::nullopt;
    ErrPacket err;
    err.errorCode = in.u16();
    // The SQL state marker is missing in errors sent before the client said it speaks 4.1.
    if (in.peek() == '#') {
        in.skip(1);
        err.sqlState = in.fixedString(5);
    }
    err.message = in.restString();
    if (!in.ok()) return std::nullopt;
    return err;
}

std::optional<EofPacket> decodeEof(std::string_view payload) {
    if (!isEof(payload)) return std::nullopt;
    ByteReader in(payload);
    // The header byte, already checked by isEof.
    in.skip(1);
    EofPacket eof;
    eof.warnings = in.u16();
    eof.statusFlags = in.u16();
    if (!in.ok()) return std::nullopt;
    return eof;
}

}  // namespace mysql::net
