// The basic wire types, checked against the bytes the protocol documents.
#include <gtest/gtest.h>

#include "mysql/net/wire/bytes.h"

namespace {

using mysql::net::ByteReader;
using mysql::net::ByteWriter;

// A value and its exact length-encoded bytes.
struct LenencCase {
    std::uint64_t value;
    std::string bytes;
};

class LenencInt : public testing::TestWithParam<LenencCase> {};

// Encodes and decodes the same value. ok and atEnd prove the reader consumed exactly the encoding,
// no more and no less.
TEST_P(LenencInt, EncodesAndDecodesAtEveryWidthBoundary) {
    EXPECT_EQ(ByteWriter().lenencInt(GetParam().value).bytes(), GetParam().bytes);
    ByteReader in(GetParam().bytes);
    EXPECT_EQ(in.lenencInt(), GetParam().value);
    EXPECT_TRUE(in.ok());
    EXPECT_TRUE(in.atEnd());
}

// Values up to 250 take one byte. From 251 the first byte is a width marker followed by
// little-endian bytes: 0xFC with two bytes (251 becomes FC FB 00), 0xFD with three bytes, and 0xFE
// with eight bytes.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, LenencInt,
    testing::Values(LenencCase{0, std::string(1, '\0')}, LenencCase{250, "\xFA"},
                    LenencCase{251, std::string("\xFC\xFB\x00", 3)}, LenencCase{0xFFFF, "\xFC\xFF\xFF"},
                    LenencCase{0x10000, std::string("\xFD\x00\x00\x01", 4)},
                    LenencCase{0xFFFFFF, "\xFD\xFF\xFF\xFF"},
                    LenencCase{0x1000000, std::string("\xFE\x00\x00\x00\x01\x00\x00\x00\x00", 9)},
                    LenencCase{0xFFFFFFFFFFFFFFFFull, "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}));

// The values are picked so that little-endian output of all five widths gives bytes 01 through 12
// in order.
TEST(WireIntegers, AreLittleEndian) {
    const std::string bytes = ByteWriter().u8(0x01).u16(0x0302).u24(0x060504).u32(0x0A090807).u64(0x1211100F0E0D0C0B).take();
    EXPECT_EQ(bytes, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12");
    ByteReader in(bytes);
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.u16(), 0x0302);
    EXPECT_EQ(in.u24(), 0x060504u);
    EXPECT_EQ(in.u32(), 0x0A090807u);
    EXPECT_EQ(in.u64(), 0x1211100F0E0D0C0Bull);
    EXPECT_TRUE(in.ok() && in.atEnd());
}

// The length prefix (3), the NUL after "ab" and the 0xFF byte must all survive. The expected
// string gives its length of 12 because it holds a NUL.
TEST(WireStrings, KeepEveryByte) {
    const std::string cyrillic = "\xD6\xC0\xD0";
    const std::string bytes = ByteWriter().lenencString(cyrillic).nulString("ab").raw("rest\xFF").take();
    EXPECT_EQ(bytes, std::string("\x03\xD6\xC0\xD0" "ab\0rest\xFF", 12));
    ByteReader in(bytes);
    EXPECT_EQ(in.lenencString(), cyrillic);
    EXPECT_EQ(in.nulString(), "ab");
    EXPECT_EQ(in.restString(), "rest\xFF");
    EXPECT_TRUE(in.ok());
}

// Every read past the end fails the reader instead of reading memory it does not own.
struct TruncatedCase {
    // what labels the case in a failure message; read is a plain function pointer, which the
    // captureless lambdas convert to.
    const char* what;
    std::string bytes;
    void (*read)(ByteReader&);
};

class TruncatedRead : public testing::TestWithParam<TruncatedCase> {};

// After a failed read, remaining() is 0: the reader drops the rest of its input instead of leaving
// a partial position.
TEST_P(TruncatedRead, FailsTheReader) {
    ByteReader in(GetParam().bytes);
    GetParam().read(in);
    EXPECT_FALSE(in.ok()) << GetParam().what;
    EXPECT_EQ(in.remaining(), 0u);
}

// The near-2^64 length must fail as too long rather than wrap when it is added to the position.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncatedRead,
    testing::Values(
        TruncatedCase{"u16 of one byte", "\x01", [](ByteReader& in) { in.u16(); }},
        TruncatedCase{"u24 of two bytes", "\x01\x02", [](ByteReader& in) { in.u24(); }},
        TruncatedCase{"u32 of nothing", "", [](ByteReader& in) { in.u32(); }},
        TruncatedCase{"u64 of seven bytes", "1234567", [](ByteReader& in) { in.u64(); }},
        TruncatedCase{"lenenc 0xFC without its bytes", "\xFC\x01", [](ByteReader& in) { in.lenencInt(); }},
        TruncatedCase{"lenenc 0xFE without its bytes", "\xFE\x01\x02", [](ByteReader& in) { in.lenencInt(); }},
        TruncatedCase{"0xFF is no length", "\xFF", [](ByteReader& in) { in.lenencInt(); }},
        TruncatedCase{"string longer than the data", "\x05" "abc", [](ByteReader& in) { in.lenencString(); }},
        TruncatedCase{"8-byte length near 2^64", "\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF" "a",
                      [](ByteReader& in) { in.lenencString(); }},
        TruncatedCase{"NUL string without NUL", "abc", [](ByteReader& in) { in.nulString(); }},
        TruncatedCase{"fixed string too long", "abc", [](ByteReader& in) { in.fixedString(4); }},
        TruncatedCase{"reads on after a failure", "\x01\x02\x00",
                      [](ByteReader& in) {
                          // u32 fails on three bytes. nulString must then fail too, even though a
                          // NUL was in the input.
                          in.u32();
                          in.nulString();
                      }}));

}  // namespace
