// Packet framing: headers, sequence ids, the split at 0xFFFFFF bytes and joining
// the frames again however the bytes arrive.
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "mysql/net/wire/framing.h"
#include "packet_builders.h"

namespace {

using mysql::net::kMaxFramePayload;
using mysql::net::PacketChannel;
using mysql_net_test::frame;

// Each call to frame continues the channel's sequence. The 9-byte payload gets the length bytes 09
// 00 00 and id 0, and the empty payload gets a zero length and id 1. resetSequence brings the next
// frame back to id 0; without it the one-byte frame would carry id 2.
TEST(Framing, SmallPayloadIsOneFrameNumberedInTurn) {
    PacketChannel channel;
    EXPECT_EQ(channel.frame("\x03SELECT 1"), std::string("\x09\x00\x00\x00\x03SELECT 1", 13));
    EXPECT_EQ(channel.frame(""), std::string("\x00\x00\x00\x01", 4));
    channel.resetSequence();
    EXPECT_EQ(channel.frame("x").substr(0, 4), std::string("\x01\x00\x00\x00", 4));
}

// The payload length, and the length field of each frame the writer must produce, in order; frame
// i must carry sequence id i.
struct SplitCase {
    std::size_t payloadSize;
    std::vector<std::size_t> frameSizes;
};

class LargePayload : public testing::TestWithParam<SplitCase> {};

// A frame of exactly 0xFFFFFF bytes means "more follows", so a payload of that
// size needs a closing empty frame.
TEST_P(LargePayload, IsSplitIntoFullFramesAndAShorterLastOne) {
    std::string payload(GetParam().payloadSize, 'q');
    // Setting every 4093rd byte to i % 251 makes the content vary along the payload. A boundary
    // that drops, repeats or reorders bytes then fails the final comparison, which a uniform
    // payload would hide.
    for (std::size_t i = 0; i < payload.size(); i += 4093) payload[i] = static_cast<char>(i % 251);
    PacketChannel writer;
    const std::string bytes = writer.frame(payload);

    std::size_t pos = 0;
    std::uint8_t sequence = 0;
    for (const std::size_t expected : GetParam().frameSizes) {
        ASSERT_LE(pos + 4, bytes.size());
        // Each header byte is read as unsigned, so bytes above 0x7F do not sign-extend before the
        // shifts.
        const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[pos + i])); };
        EXPECT_EQ(b(0) | b(1) << 8 | b(2) << 16, expected);
        EXPECT_EQ(b(3), sequence++);
        // pos skips the 4-byte header and the payload, so after the last expected frame it must
        // land exactly on the end of the output.
        pos += 4 + expected;
    }
    EXPECT_EQ(pos, bytes.size());

    PacketChannel reader;
    // With 1 MiB chunks, chunk boundaries fall inside the large frames, so the reader must join
    // partial frames across feeds.
    for (std::size_t i = 0; i < bytes.size(); i += 1 << 20) reader.feed(std::string_view(bytes).substr(i, 1 << 20));
    const auto joined = reader.nextPacket();
    ASSERT_TRUE(joined.has_value());
    EXPECT_TRUE(*joined == payload);
    // A zero buffered count shows the reader also consumed the closing empty frame, not just the
    // full ones.
    EXPECT_EQ(reader.buffered(), 0u);
    // The next packet continues the sequence after the last frame.
    reader.feed(frame(static_cast<std::uint8_t>(GetParam().frameSizes.size()), "next"));
    EXPECT_EQ(reader.nextPacket(), "next");
}

// The sizes sit below, at, above, at twice and well above the limit. For 17 MiB, 17825792 -
// 16777215 leaves 1048577 bytes for the second frame. A last frame of exactly full size always
// needs the closing empty one.
INSTANTIATE_TEST_SUITE_P(
    Sizes, LargePayload,
    testing::Values(SplitCase{kMaxFramePayload - 1, {kMaxFramePayload - 1}},
                    SplitCase{kMaxFramePayload, {kMaxFramePayload, 0}},
                    SplitCase{kMaxFramePayload + 5, {kMaxFramePayload, 5}},
                    SplitCase{2 * kMaxFramePayload, {kMaxFramePayload, kMaxFramePayload, 0}},
                    SplitCase{17u * 1024 * 1024, {kMaxFramePayload, 17u * 1024 * 1024 - kMaxFramePayload}}));

// Draining after every single byte checks two things: nextPacket yields nothing until a whole
// frame is buffered, and the empty payload comes out as an empty string rather than as no packet.
TEST(Framing, PacketsArrivingByteByByteComeOutWhole) {
    const std::string bytes = frame(0, "first") + frame(1, "") + frame(2, "third");
    PacketChannel channel;
    std::vector<std::string> packets;
    for (char c : bytes) {
        channel.feed(std::string(1, c));
        while (auto packet = channel.nextPacket()) packets.push_back(*packet);
    }
    EXPECT_EQ(packets, (std::vector<std::string>{"first", "", "third"}));
}

// The second frame carries id 2 where 1 is expected, so nextPacket throws EMyError with code 2027,
// and the message names both ids.
TEST(Framing, WrongSequenceIdIsAMalformedPacket) {
    PacketChannel channel;
    channel.feed(frame(0, "a") + frame(2, "b"));
    EXPECT_EQ(channel.nextPacket(), "a");
    try {
        channel.nextPacket();
        FAIL() << "out-of-order packet accepted";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2027);
        EXPECT_NE(error.message().find("sequence id 2 where 1 was expected"), std::string::npos);
    }
}

// The header announces 5 bytes but only 3 follow, so nextPacket returns nullopt and keeps them
// buffered until the second feed completes the payload.
TEST(Framing, IncompletePacketWaitsForMoreBytes) {
    PacketChannel channel;
    channel.feed(std::string("\x05\x00\x00\x00" "abc", 7));
    EXPECT_EQ(channel.nextPacket(), std::nullopt);
    channel.feed("de");
    EXPECT_EQ(channel.nextPacket(), "abcde");
}

}  // namespace
