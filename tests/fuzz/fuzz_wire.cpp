// The wire types and the packet framing.
#include <string>

#include "mysql/net/errors.h"
#include "mysql/net/wire/bytes.h"
#include "mysql/net/wire/framing.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {
namespace {

// Reads the input as a program of reads: each byte picks the next read.
void readEveryWay(std::string_view data) {
    mysql::net::ByteReader reader(data);
    std::size_t reads = 0;
    while (reader.ok() && !reader.atEnd() && ++reads < 256) {
        const std::size_t before = reader.remaining();
        switch (reader.u8() % 8) {
            case 0: (void)reader.lenencInt(); break;
            case 1: require(reader.lenencString().size() < before, "a string longer than its packet"); break;
            case 2: (void)reader.nulString(); break;
            case 3: (void)reader.u24(); break;
            case 4: (void)reader.u64(); break;
            case 5: (void)reader.fixedString(reader.peek()); break;
            case 6: reader.skip(reader.peek()); break;
            default: (void)reader.restString(); break;
        }
        require(!reader.ok() || reader.remaining() < before, "a read that consumed nothing");
    }
}

// What the writer makes, the reader reads back.
void roundTrip(std::string_view data) {
    mysql::net::ByteReader source(data);
    const std::uint64_t number = source.u64();
    const std::string_view text = source.restString();
    mysql::net::ByteWriter writer;
    writer.lenencInt(number).lenencString(text).nulString("x").u8(7);
    mysql::net::ByteReader reader(writer.bytes());
    require(reader.lenencInt() == number, "a length-encoded integer did not read back");
    require(reader.lenencString() == text, "a length-encoded string did not read back");
    require(reader.nulString() == "x" && reader.u8() == 7 && reader.ok() && reader.atEnd(),
            "what followed a length-encoded string did not read back");
}

}  // namespace

void lengthEncoded(std::string_view data) {
    readEveryWay(data);
    roundTrip(data);
}

// First byte: bits 0-5 give the slice size the bytes arrive in (1 to 64), bits 6-7
// how many packets the client wrote before (answers start at sequence id 1).
void framing(std::string_view data) {
    const Split input = splitFirstByte(data);
    mysql::net::PacketChannel channel;
    for (int i = 0; i < input.setting >> 6; ++i) (void)channel.frame("");
    const std::size_t slice = (input.setting & 63u) + 1;
    std::size_t payloadBytes = 0;
    try {
        for (std::size_t at = 0; at < input.rest.size(); at += slice) {
            channel.feed(input.rest.substr(at, slice));
            while (auto payload = channel.nextPacket()) payloadBytes += payload->size() + 4;
        }
    } catch (const mysql::EMyError&) {
        return;  // out of order or oversized: the stream is lost, as it should be
    }
    require(payloadBytes + channel.buffered() == input.rest.size(), "framing lost or made up bytes");

    mysql::net::PacketChannel writer;
    mysql::net::PacketChannel reader;
    reader.feed(writer.frame(input.rest));
    const auto back = reader.nextPacket();
    require(back && *back == input.rest && reader.buffered() == 0, "a framed payload did not read back");
}

}  // namespace fuzz
