// Decoding the server's messages and encoding the handshake response, from exact
// bytes; every decoder refuses malformed and truncated packets.
#include <gtest/gtest.h>

#include <functional>

#include "mysql/net/wire/handshake.h"
#include "mysql/net/wire/responses.h"
#include "mysql/net/wire/resultset.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
namespace t = mysql_net_test;

// Only the collation and plugin differ from GreetingFields' defaults. The other expected values
// come from the builder: connection id 42, status 0x0002 and the default capability bits.
TEST(Greeting, DecodesEveryField) {
    const auto greeting = decodeGreeting(t::greeting({.collation = 51, .plugin = "caching_sha2_password"}));
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->protocolVersion, 10);
    EXPECT_EQ(greeting->serverVersion, "10.11.6-MariaDB");
    EXPECT_EQ(greeting->connectionId, 42u);
    // The scramble must be the 8-byte first part joined to the 12-byte second part, without the
    // NUL after either.
    EXPECT_EQ(greeting->scramble, t::kNonce);
    EXPECT_EQ(greeting->collation, 51);
    EXPECT_EQ(greeting->statusFlags, 0x0002);
    EXPECT_TRUE(greeting->capabilities & 0x00200000);
    EXPECT_EQ(greeting->authPlugin, "caching_sha2_password");
}

TEST(Greeting, PluginNameWithoutTerminatingNulIsAccepted) {
    std::string bytes = t::greeting();
    // This drops the NUL after the plugin name, the greeting's last byte, so the decoder must take
    // the name up to the end of the packet.
    bytes.pop_back();
    EXPECT_EQ(decodeGreeting(bytes)->authPlugin, "mysql_native_password");
}

TEST(HandshakeResponse, EncodesFieldsInProtocolOrder) {
    HandshakeResponse response;
    response.capabilities = 0x002AA20F;  // with PLUGIN_AUTH_LENENC, PLUGIN_AUTH and CONNECT_WITH_DB
    response.maxPacketSize = 0x40000000;
    response.collation = 51;
    response.user = "root";
    response.authResponse = std::string(20, '\x07');
    response.database = "baza";
    response.authPlugin = "mysql_native_password";
    // The expected layout is the capabilities and max packet size little-endian, then collation 51
    // as 0x33 and 23 zero bytes. A NUL-terminated user follows, then the 20-byte proof behind the
    // length byte 0x14. The NUL-terminated database and plugin name come last.
    const std::string expected = std::string("\x0F\xA2\x2A\x00", 4) + std::string("\x00\x00\x00\x40", 4) + "\x33" +
                                 std::string(23, '\0') + std::string("root\0", 5) + "\x14" +
                                 std::string(20, '\x07') + std::string("baza\0", 5) +
                                 std::string("mysql_native_password\0", 22);
    // Comparing hex text makes a failure print readable bytes instead of raw binary.
    EXPECT_EQ(t::hex(encodeHandshakeResponse(response)), t::hex(expected));
}

// With only these two flags set, the max packet size and collation stay zero. The proof gets a
// single length byte 02 before "xy", and the database and plugin are left out although both are
// set.
TEST(HandshakeResponse, WithoutLenencDataTheProofHasAOneByteLengthAndNoDatabase) {
    HandshakeResponse response;
    response.capabilities = 0x00008200;  // PROTOCOL_41 | SECURE_CONNECTION only
    response.user = "u";
    response.authResponse = "xy";
    response.database = "ignored";
    response.authPlugin = "ignored";
    EXPECT_EQ(encodeHandshakeResponse(response),
              std::string("\x00\x82\x00\x00", 4) + std::string(4, '\0') + std::string(1, '\0') +
                  std::string(23, '\0') + std::string("u\0\x02xy", 5));
}

// A character set name and its expected default collation, with nullopt where the name is unknown.
struct CharsetCase {
    std::string name;
    std::optional<std::uint8_t> collation;
};

class DefaultCollation : public testing::TestWithParam<CharsetCase> {};

TEST_P(DefaultCollation, IsTheCharacterSetsDefault) {
    EXPECT_EQ(defaultCollationOf(GetParam().name), GetParam().collation);
}

// An upper-case spelling must map like the lower-case one, while an unknown name and an empty one
// both give nullopt.
INSTANTIATE_TEST_SUITE_P(Names, DefaultCollation,
                         testing::Values(CharsetCase{"cp1251", 51}, CharsetCase{"CP1251", 51},
                                         CharsetCase{"latin1", 8}, CharsetCase{"utf8", 33},
                                         CharsetCase{"utf8mb4", 45}, CharsetCase{"binary", 63},
                                         CharsetCase{"koi9", std::nullopt}, CharsetCase{"", std::nullopt}));

TEST(AuthSwitch, DecodesPluginAndNonce) {
    const auto request = decodeAuthSwitchRequest(t::authSwitch("caching_sha2_password"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->plugin, "caching_sha2_password");
    // authSwitch appends a NUL after the nonce, and pluginData keeps it, so it is 21 bytes.
    EXPECT_EQ(request->pluginData, t::kNonce + std::string(1, '\0'));
    // A lone 0xFE byte, with no plugin name after it, decodes as a request for mysql_old_password.
    EXPECT_EQ(decodeAuthSwitchRequest("\xFE")->plugin, "mysql_old_password");
}

// 300 is written as 0xFC plus 2 bytes and 70000 (above 0xFFFF) as 0xFD plus 3 bytes, so the
// decoder must read both lenenc widths.
TEST(Ok, DecodesCountsStatusAndInfo) {
    const auto ok = decodeOk(t::ok(300, 70000, 0x0202, 3, "Rows matched: 1  Changed: 0  Warnings: 0"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->affectedRows, 300u);
    EXPECT_EQ(ok->lastInsertId, 70000u);
    EXPECT_EQ(ok->statusFlags, 0x0202);
    EXPECT_EQ(ok->warnings, 3);
    EXPECT_EQ(ok->info, "Rows matched: 1  Changed: 0  Warnings: 0");
}

TEST(Err, KeepsNumberAndTextUnchanged) {
    // The builder writes 0xFF, the code little-endian, '#', the five-character state and the
    // message; the message's non-ASCII bytes must come back as they are.
    const auto withState = decodeErr(t::err(1049, "42000", "Unknown database '\xD6\xC0'"));
    ASSERT_TRUE(withState);
    EXPECT_EQ(withState->errorCode, 1049);
    EXPECT_EQ(withState->sqlState, "42000");
    EXPECT_EQ(withState->message, "Unknown database '\xD6\xC0'");
    // Errors sent before the handshake carry no SQL state.
    const auto early = decodeErr("\xFF\x10\x04Too many connections");
    ASSERT_TRUE(early);
    // The code bytes 10 04 read low byte first give 0x0410, which is 1040, and the text starts
    // right after them.
    EXPECT_EQ(early->errorCode, 1040);
    EXPECT_EQ(early->message, "Too many connections");
}

TEST(Eof, DecodesWarningsAndStatusAndIsToldApartFromARow) {
    // eof writes warnings before status, the reverse of its argument order, so a decoder that
    // swapped the two fields would fail here.
    const auto eofPacket = decodeEof(t::eof(0x0222, 5));
    ASSERT_TRUE(eofPacket);
    EXPECT_EQ(eofPacket->warnings, 5);
    EXPECT_EQ(eofPacket->statusFlags, 0x0222);
    // A row whose first cell has an 8-byte length also starts with 0xFE.
    EXPECT_FALSE(isEof("\xFE" + t::le(1, 8) + "x"));
}

TEST(ColumnDefinition, DecodesNamesAndAttributes) {
    // The builder supplies schema "db", table "t" and column length 255; the test passes 0x0F as
    // the type, 51 as the character set and flag 0x0001.
    const auto column = decodeColumnDefinition(t::columnDefinition("tarifa", 0x0F, 51, 0x0001));
    ASSERT_TRUE(column);
    EXPECT_EQ(column->schema, "db");
    EXPECT_EQ(column->table, "t");
    EXPECT_EQ(column->name, "tarifa");
    EXPECT_EQ(column->characterSet, 51);
    EXPECT_EQ(column->columnLength, 255u);
    EXPECT_EQ(column->type, mysql::FieldType::VarChar);
    EXPECT_EQ(column->flags, 0x0001);
}

TEST(TextRow, NullIsDistinctFromEmptyAndBytesAreKept) {
    // row writes NULL as the byte 0xFB and each string behind a lenenc length, so the 300-byte
    // cell uses the 0xFC form. The 4 is the cell count the packet must match exactly.
    const auto row = decodeTextRow(t::row({std::nullopt, "", "\xD6\xC0\xD0", std::string(300, 'z')}), 4);
    ASSERT_TRUE(row);
    EXPECT_EQ((*row)[0], std::nullopt);
    EXPECT_EQ((*row)[1], std::optional<std::string>(""));
    EXPECT_EQ((*row)[2], "\xD6\xC0\xD0");
    EXPECT_EQ((*row)[3]->size(), 300u);
}

// Each decoder against packets that are cut short or say impossible things.
struct MalformedCase {
    // what labels the case in failure output.
    const char* what;
    // Runs one decoder on bad bytes and reports whether it produced a value.
    std::function<bool()> decodes;
};

class Malformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(Malformed, IsRefused) { EXPECT_FALSE(GetParam().decodes()) << GetParam().what; }

// Keeps all but the last drop bytes. For example, cut(ok(), 3) keeps the marker, the two one-byte
// counts and one of the two status bytes.
std::string cut(const std::string& bytes, std::size_t drop) { return bytes.substr(0, bytes.size() - drop); }

// Traced sizes: the default greeting reaches its first nonce part at byte 21, so 25 cuts inside
// it, and its reserved zeros span bytes 38 to 47, so 40 cuts there. FC 01 10 asks for 4097
// columns. 0x10 announces 16 info bytes where 5 follow. "#42" holds 2 of the 5 state characters.
// Twelve bytes of columnDefinition("name") end at the name's length byte.
INSTANTIATE_TEST_SUITE_P(
    Packets, Malformed,
    testing::Values(
        MalformedCase{"empty greeting", [] { return decodeGreeting("").has_value(); }},
        MalformedCase{"greeting of protocol 9", [] { return decodeGreeting("\x09" "5.0\0").has_value(); }},
        MalformedCase{"greeting without version end",
                      [] { return decodeGreeting("\x0A" "10.11.6").has_value(); }},
        MalformedCase{"greeting cut in the nonce",
                      [] { return decodeGreeting(t::greeting().substr(0, 25)).has_value(); }},
        MalformedCase{"greeting cut in the reserved bytes",
                      [] { return decodeGreeting(t::greeting().substr(0, 40)).has_value(); }},
        MalformedCase{"auth switch without plugin end",
                      [] { return decodeAuthSwitchRequest("\xFEmysql").has_value(); }},
        MalformedCase{"auth switch of another kind",
                      [] { return decodeAuthSwitchRequest("\x01").has_value(); }},
        MalformedCase{"OK cut in the status", [] { return decodeOk(cut(t::ok(), 3)).has_value(); }},
        MalformedCase{"OK with info longer than the packet",
                      [] { return decodeOk(t::ok() + "\x10short").has_value(); }},
        MalformedCase{"OK with a 0xFF length", [] { return decodeOk(std::string("\x00\xFF", 2)).has_value(); }},
        MalformedCase{"ERR cut in the code", [] { return decodeErr("\xFF\x01").has_value(); }},
        MalformedCase{"ERR cut in the SQL state", [] { return decodeErr("\xFF\x01\x02#42").has_value(); }},
        MalformedCase{"EOF cut short", [] { return decodeEof("\xFE\x00").has_value(); }},
        MalformedCase{"column count zero", [] { return decodeColumnCount(std::string(1, '\0')).has_value(); }},
        MalformedCase{"column count beyond any table",
                      [] { return decodeColumnCount("\xFC\x01\x10").has_value(); }},
        MalformedCase{"column count with trailing bytes",
                      [] { return decodeColumnCount("\x02x").has_value(); }},
        MalformedCase{"column definition cut in the names",
                      [] { return decodeColumnDefinition(t::columnDefinition("name").substr(0, 12)).has_value(); }},
        MalformedCase{"column definition cut in the fixed block",
                      [] { return decodeColumnDefinition(cut(t::columnDefinition("name"), 5)).has_value(); }},
        MalformedCase{"column definition with a short fixed block",
                      [] {
                          std::string bytes = t::columnDefinition("n");
                          // The fixed block is 13 bytes including its leading 0x0C length byte, so
                          // size - 13 is that byte. Setting it to 4 declares a block shorter than
                          // the fields that follow.
                          bytes[bytes.size() - 13] = '\x04';
                          return decodeColumnDefinition(bytes).has_value();
                      }},
        MalformedCase{"row with fewer cells", [] { return decodeTextRow(t::row({"a"}), 2).has_value(); }},
        MalformedCase{"row with more cells", [] { return decodeTextRow(t::row({"a", "b"}), 1).has_value(); }},
        MalformedCase{"row cell longer than the packet",
                      [] { return decodeTextRow("\x05" "abc", 1).has_value(); }},
        MalformedCase{"row cell with a 0xFF length", [] { return decodeTextRow("\xFF", 1).has_value(); }},
        MalformedCase{"row cell with a huge 8-byte length",
                      [] { return decodeTextRow("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F" "a", 1).has_value(); }}));

}  // namespace
