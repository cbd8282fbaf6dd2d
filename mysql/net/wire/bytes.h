#pragma once
// The protocol's basic wire types: little-endian integers of 1, 2, 3, 4 and 8 bytes,
// length-encoded integers and strings, NUL-terminated strings and strings that run
// to the end of the packet. Bytes are carried in std::string and never converted.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mysql::net {

// Reads wire types from one packet payload. Every read checks the remaining length;
// a read past the end marks the reader failed and yields zero or an empty string,
// so a decoder reads on and looks at ok() once, with no undefined behaviour.
class ByteReader {
public:
    explicit ByteReader(std::string_view data) : data_(data) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u24();
    std::uint32_t u32();
    std::uint64_t u64();
    std::uint64_t lenencInt();
    std::string_view lenencString();
    std::string_view fixedString(std::size_t length);
    std::string_view nulString();  // the bytes up to a NUL, which is consumed
    std::string_view restString();
    void skip(std::size_t length);

    std::uint8_t peek() const;  // the next byte without consuming it; 0 at the end
    std::size_t remaining() const noexcept { return ok_ ? data_.size() - pos_ : 0; }
    bool atEnd() const noexcept { return remaining() == 0; }
    bool ok() const noexcept { return ok_; }
    void fail() noexcept { ok_ = false; }

private:
    std::uint64_t littleEndian(std::size_t width);

    std::string_view data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Appends wire types to a payload being built.
class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t value);
    ByteWriter& u16(std::uint16_t value);
    ByteWriter& u24(std::uint32_t value);
    ByteWriter& u32(std::uint32_t value);
    ByteWriter& u64(std::uint64_t value);
    ByteWriter& lenencInt(std::uint64_t value);
    ByteWriter& lenencString(std::string_view value);
    ByteWriter& nulString(std::string_view value);
    ByteWriter& raw(std::string_view value);
    ByteWriter& zeros(std::size_t count);

    const std::string& bytes() const noexcept { return out_; }
    std::string take() noexcept { return std::move(out_); }

private:
    ByteWriter& littleEndian(std::uint64_t value, std::size_t width);

    std::string out_;
};

}  // namespace mysql::net
