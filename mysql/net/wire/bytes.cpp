/*
 * Reads and writes the protocol's wire types over a byte buffer. ByteReader keeps a position and
 * an ok flag. Every read checks the bytes left, and once one fails, remaining() reports zero, so
 * every later read also fails and returns zero or an empty view. ByteWriter appends to a string
 * and returns itself so calls chain; its length-encoded forms mirror the reader's.
 */
#include "mysql/net/wire/bytes.h"

namespace mysql::net {

// Least significant byte first: 0x34 0x12 with width 2 gives 0x1234.
std::uint64_t ByteReader::littleEndian(std::size_t width) {
    // On a failed reader remaining() is 0, so any nonzero width fails here too.
    if (remaining() < width) {
        ok_ = false;
        return 0;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const auto byte = static_cast<std::uint8_t>(data_[pos_ + i]);
        value |= static_cast<std::uint64_t>(byte) << (8 * i);
    }
    pos_ += width;
    return value;
}

std::uint8_t ByteReader::u8() { return static_cast<std::uint8_t>(littleEndian(1)); }
std::uint16_t ByteReader::u16() { return static_cast<std::uint16_t>(littleEndian(2)); }
std::uint32_t ByteReader::u24() { return static_cast<std::uint32_t>(littleEndian(3)); }
std::uint32_t ByteReader::u32() { return static_cast<std::uint32_t>(littleEndian(4)); }
std::uint64_t ByteReader::u64() { return littleEndian(8); }

// 0xFB (NULL) and 0xFF (error) are not integers; the caller tells NULL apart first.
std::uint64_t ByteReader::lenencInt() {
    const std::uint8_t first = u8();
    // Values 0 to 250 are their own single byte.
    if (first < 0xFB) return first;
    switch (first) {
    // Prefix 0xFC takes the next two bytes: 0xFC 0x00 0x01 gives 256.
    case 0xFC: return u16();
    case 0xFD: return u24();
    case 0xFE: return u64();
    // 0xFB and 0xFF fail the reader.
    default: ok_ = false; return 0;
    }
}

std::string_view ByteReader::lenencString() {
    const std::uint64_t length = lenencInt();
    // Compared with what remains before narrowing to size_t, so a length beyond the payload fails
    // instead of wrapping.
    if (!ok_ || length > remaining()) {
        ok_ = false;
        return {};
    }
    return fixedString(static_cast<std::size_t>(length));
}

std::string_view ByteReader::fixedString(std::size_t length) {
    if (remaining() < length) {
        ok_ = false;
        return {};
    }
    const std::string_view value = data_.substr(pos_, length);
    pos_ += length;
    return value;
}

std::string_view ByteReader::nulString() {
    // Needed because data_ and pos_ are left as they were on failure, and a search from pos_ could
    // still find a NUL.
    if (!ok_) return {};
    const std::size_t end = data_.find('\0', pos_);
    if (end == std::string_view::npos) {
        ok_ = false;
        return {};
    }
    const std::string_view value = data_.substr(pos_, end - pos_);
    // Moves past the NUL, so the next read starts after it.
    pos_ = end + 1;
    return value;
}

// Takes everything left; on a failed reader that is an empty view.
std::string_view ByteReader::restString() { return fixedString(remaining()); }

// Skipping past the end fails the reader, just as a read would.
void ByteReader::skip(std::size_t length) { fixedString(length); }

std::uint8_t ByteReader::peek() const {
    // A zero byte and the end look the same here; callers that need the difference check atEnd().
    return atEnd() ? 0 : static_cast<std::uint8_t>(data_[pos_]);
}

ByteWriter& ByteWriter::littleEndian(std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return *this;
}

ByteWriter& ByteWriter::u8(std::uint8_t value) { return littleEndian(value, 1); }
ByteWriter& ByteWriter::u16(std::uint16_t value) { return littleEndian(value, 2); }
ByteWriter& ByteWriter::u24(std::uint32_t value) { return littleEndian(value, 3); }
ByteWriter& ByteWriter::u32(std::uint32_t value) { return littleEndian(value, 4); }
ByteWriter& ByteWriter::u64(std::uint64_t value) { return littleEndian(value, 8); }

ByteWriter& ByteWriter::lenencInt(std::uint64_t value) {
    // 250 takes one byte; 251 becomes 0xFC 0xFB 0x00, so it cannot be read as the 0xFB marker.
    if (value < 0xFB) return u8(static_cast<std::uint8_t>(value));
    if (value <= 0xFFFF) return u8(0xFC).littleEndian(value, 2);
    // 0x10000 through 0xFFFFFF take the three-byte form after 0xFD.
    if (value <= 0xFFFFFF) return u8(0xFD).littleEndian(value, 3);
    // Anything larger takes all eight bytes after 0xFE.
    return u8(0xFE).littleEndian(value, 8);
}

ByteWriter& ByteWriter::lenencString(std::string_view value) {
    return lenencInt(value.size()).raw(value);
}

// Appends the terminating NUL, which the reader's nulString consumes.
ByteWriter& ByteWriter::nulString(std::string_view value) { return raw(value).u8(0); }

ByteWriter& ByteWriter::raw(std::string_view value) {
    out_.append(value);
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t count) {
    out_.append(count, '\0');
    return *this;
}

}  // namespace mysql::net
