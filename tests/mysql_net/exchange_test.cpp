// The login and command exchanges driven by exact server bytes, with no socket:
// what the client writes, what it makes of the answers, and how it fails.
#include <gtest/gtest.h>

#include "mysql/net/auth/scramble.h"
#include "mysql/net/errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/exchange/replay.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
using mysql::EMyError;
namespace t = mysql_net_test;

// Returns 0 when the replay ends without an EMyError. Other exception types propagate, and message
// is written only when an error is caught.
int errorCodeOf(Exchange& exchange, const std::string& serverBytes, std::string* message = nullptr) {
    try {
        replayExchange(exchange, serverBytes);
    } catch (const EMyError& error) {
        if (message) *message = error.message();
        return error.errorCode();
    }
    return 0;
}

LoginSettings rootLogin() {
    LoginSettings settings;
    settings.user = "root";
    settings.password = "secret";
    return settings;
}

// The handshake response the client is expected to send for a greeting with the
// builder's default capabilities (all the client wants are offered).
std::string expectedResponse(std::uint8_t collation, const std::string& proof, const std::string& database = "") {
    // These are the capability bits the client sends when the greeting offers everything. The 0x8
    // bit is added only when a database is named.
    std::uint32_t caps = 0x00200000 | 0x00080000 | 0x8000 | 0x2000 | 0x0200 | 0x4 | 0x2 | 0x1;
    if (!database.empty()) caps |= 0x8;
    // The layout is 4 capability bytes, a 4-byte maximum packet size of 1<<30 = 1073741824, one
    // collation byte and 23 zero bytes. After that come the NUL-terminated user, the
    // length-encoded proof, the database if any, and the plugin name with its NUL, which is 21
    // characters plus 1, giving 22 bytes.
    std::string out = t::le(caps, 4) + t::le(1u << 30, 4) + static_cast<char>(collation) + std::string(23, '\0');
    out += std::string("root\0", 5) + t::lenencText(proof);
    if (!database.empty()) out += database + std::string(1, '\0');
    return out + std::string("mysql_native_password\0", 22);
}

// Without a character set in the settings, the greeting's collation id goes back
// unchanged, even one the client does not know (255) or none at all (0).
class CollationEcho : public testing::TestWithParam<std::uint8_t> {};

// The greeting is frame 0 and the response must be frame 1. The whole written output must equal
// that one frame, so nothing else may be sent.
TEST_P(CollationEcho, ResponseCarriesTheGreetingsCollation) {
    LoginExchange login(rootLogin());
    const std::string written = replayExchange(login, t::frame(0, t::greeting({.collation = GetParam()})) +
                                                          t::frame(2, t::ok()));
    EXPECT_EQ(t::hex(written),
              t::hex(t::frame(1, expectedResponse(GetParam(), nativePasswordScramble("secret", t::kNonce)))));
    EXPECT_EQ(login.serverVersion(), "10.11.6-MariaDB");
}

// 8 and 51 are ordinary ids, while 255 and 0 are the edge cases the comment above names.
INSTANTIATE_TEST_SUITE_P(Ids, CollationEcho, testing::Values(8, 51, 255, 0));

// The settings' collation 51 replaces the greeting's 8. The database sets the 0x8 bit and follows
// the proof.
TEST(Login, NamedCharacterSetAndDatabaseGoIntoTheResponse) {
    LoginSettings settings = rootLogin();
    settings.collation = 51;
    settings.database = "baza";
    LoginExchange login(settings);
    const std::string written = replayExchange(login, t::frame(0, t::greeting({.collation = 8})) + t::frame(2, t::ok()));
    EXPECT_EQ(t::hex(written),
              t::hex(t::frame(1, expectedResponse(51, nativePasswordScramble("secret", t::kNonce), "baza"))));
}

TEST(Login, ErrInPlaceOfTheGreetingIsTheServersError) {
    LoginExchange login(rootLogin());
    std::string message;
    // The code after 0xFF is little-endian, so 0x10 0x04 gives 0x0410 = 1040. The message follows
    // directly, with no SQL state.
    EXPECT_EQ(errorCodeOf(login, t::frame(0, "\xFF\x10\x04Too many connections"), &message), 1040);
    EXPECT_EQ(message, "Too many connections");
}

TEST(Login, RefusedLoginIsTheServersError) {
    LoginExchange login(rootLogin());
    std::string message;
    const std::string denied = "Access denied for user 'root'@'localhost' (using password: YES)";
    // The ERR packet comes where the answer to the handshake response is expected, at sequence id
    // 2.
    EXPECT_EQ(errorCodeOf(login, t::frame(0, t::greeting()) + t::frame(2, t::err(1045, "28000", denied)), &message),
              1045);
    EXPECT_EQ(message, denied);
}

struct LoginFailureCase {
    const char* what;
    std::string serverBytes;
    int errorCode;
};

class LoginFailure : public testing::TestWithParam<LoginFailureCase> {};

TEST_P(LoginFailure, EndsWithAClientError) {
    LoginExchange login(rootLogin());
    EXPECT_EQ(errorCodeOf(login, GetParam().serverBytes), GetParam().errorCode) << GetParam().what;
}

// Sequence ids must be 0 for the greeting and 2 for the answer, and a mismatch is 2027. A stream
// that ends where more bytes are expected is 2013. A protocol byte other than 0x0A, or a greeting
// without the 0x200 capability, is 2007. A switch the client cannot follow, including a bare 0xFE
// with no plugin name, is 2059.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginFailure,
    testing::Values(
        LoginFailureCase{"nothing at all", "", 2013},
        LoginFailureCase{"greeting cut short", t::frame(0, t::greeting()).substr(0, 30), 2013},
        LoginFailureCase{"greeting of protocol 9", t::frame(0, "\x09" "4.0\0"), 2007},
        LoginFailureCase{"greeting without protocol 4.1",
                         t::frame(0, t::greeting({.capabilities = 0x8000 | 0x80000})), 2007},
        LoginFailureCase{"garbled greeting", t::frame(0, "\x0A" "x"), 2027},
        LoginFailureCase{"greeting with sequence id 1", t::frame(1, t::greeting()), 2027},
        LoginFailureCase{"answer with the wrong sequence id", t::frame(0, t::greeting()) + t::frame(1, t::ok()), 2027},
        LoginFailureCase{"connection closed after the greeting", t::frame(0, t::greeting()), 2013},
        LoginFailureCase{"switch to an unknown plugin",
                         t::frame(0, t::greeting()) + t::frame(2, t::authSwitch("auth_gssapi_client")), 2059},
        LoginFailureCase{"switch to the old password scramble", t::frame(0, t::greeting()) + t::frame(2, "\xFE"),
                         2059},
        LoginFailureCase{"caching_sha2 status for native",
                         t::frame(0, t::greeting()) + t::frame(2, t::authMoreData("\x03")), 2027},
        LoginFailureCase{"unknown packet", t::frame(0, t::greeting()) + t::frame(2, "\x07"), 2027},
        LoginFailureCase{"packets after the OK", t::frame(0, t::greeting()) + t::frame(2, t::ok()) + t::frame(3, t::ok()),
                         2027}));

TEST(Login, UnknownPluginIsNamedInTheError) {
    LoginExchange login(rootLogin());
    std::string message;
    errorCodeOf(login, t::frame(0, t::greeting()) + t::frame(2, t::authSwitch("auth_gssapi_client")), &message);
    EXPECT_EQ(message, "Authentication plugin 'auth_gssapi_client' cannot be loaded");
}

// slice is passed to replayExchange as the size in which server bytes are served. The default of
// 4096 delivers each of these short answers whole.
mysql::QueryResult runQuery(const std::string& serverBytes, std::string* written = nullptr, std::size_t slice = 4096) {
    QueryExchange exchange("SELECT 1");
    const std::string out = replayExchange(exchange, serverBytes, slice);
    if (written) *written = out;
    return exchange.result();
}

TEST(Query, SendsComQueryAndReadsAResultSet) {
    // The server sends a column count of 2, two definitions, an EOF, a row with a NULL, a row with
    // an empty cell, and a final EOF carrying status 0x0202 and one warning.
    const std::string server = t::frame(1, "\x02") + t::frame(2, t::columnDefinition("a")) +
                               t::frame(3, t::columnDefinition("b")) + t::frame(4, t::eof()) +
                               t::frame(5, t::row({"1", std::nullopt})) + t::frame(6, t::row({"", "\xD6\xC0\xD0"})) +
                               t::frame(7, t::eof(0x0202, 1));
    // Served one byte at a time: packets arrive split at every possible point.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{4096}}) {
        std::string written;
        const mysql::QueryResult result = runQuery(server, &written, slice);
        // The written bytes are the same however the answer is sliced. The query is written once,
        // in frame 0.
        EXPECT_EQ(written, t::frame(0, "\x03SELECT 1"));
        ASSERT_TRUE(result.hasResultSet);
        ASSERT_EQ(result.columns.size(), 2u);
        EXPECT_EQ(result.columns[1].name, "b");
        ASSERT_EQ(result.rows.size(), 2u);
        EXPECT_EQ(result.rows[0], (mysql::Row{"1", std::nullopt}));
        EXPECT_EQ(result.rows[1], (mysql::Row{"", "\xD6\xC0\xD0"}));
        // The warning count comes from the final EOF.
        EXPECT_EQ(result.warnings, 1);
    }
}

TEST(Query, StatusFlagsComeFromTheFinalEof) {
    QueryExchange exchange("SELECT 1");
    // The EOF after the definitions carries 0x0002 and the final one carries 0x0202. Only the
    // final status is kept.
    replayExchange(exchange, t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::eof(0x0002)) +
                                 t::frame(4, t::eof(0x0202)));
    EXPECT_EQ(exchange.serverStatus(), 0x0202);
}

TEST(Query, OkCarriesCountsAndStatus) {
    QueryExchange exchange("UPDATE t SET v = 1");
    replayExchange(exchange, t::frame(1, t::ok(1, 0, 0x0200, 0, "Rows matched: 1  Changed: 0  Warnings: 0")));
    // An OK packet as the answer means no result set, and the affected count and info text are
    // taken from it.
    EXPECT_FALSE(exchange.result().hasResultSet);
    EXPECT_EQ(exchange.result().affectedRows, 1u);
    EXPECT_EQ(exchange.result().info, "Rows matched: 1  Changed: 0  Warnings: 0");
    EXPECT_EQ(exchange.serverStatus(), 0x0200);
}

TEST(Query, LocalInfileRequestIsAnsweredWithAnEmptyFileAndRefused) {
    QueryExchange exchange("LOAD DATA LOCAL INFILE '/etc/passwd' INTO TABLE t");
    // The server asks for a file with 0xFB and the file name.
    ReplayTransport transport(t::frame(1, "\xFB/etc/passwd") + t::frame(3, t::ok()));
    PacketChannel channel;
    runExchange(exchange, channel, transport);
    // The client answers in frame 2 with an empty packet, which ends the file without sending any
    // of it. It then reads the server's OK in frame 3.
    EXPECT_EQ(transport.written(), t::frame(0, "\x03LOAD DATA LOCAL INFILE '/etc/passwd' INTO TABLE t") + t::frame(2, ""));
    // runExchange is called directly, so the refusal is kept as the exchange's error rather than
    // thrown. The ASSERT guards the dereference below.
    ASSERT_TRUE(exchange.error());
    EXPECT_EQ(exchange.error()->errorCode(), 2068);
}

struct QueryFailureCase {
    const char* what;
    std::string serverBytes;
    int errorCode;
};

class QueryFailure : public testing::TestWithParam<QueryFailureCase> {};

TEST_P(QueryFailure, EndsWithTheRightError) {
    QueryExchange exchange("SELECT 1");
    EXPECT_EQ(errorCodeOf(exchange, GetParam().serverBytes), GetParam().errorCode) << GetParam().what;
}

// A one-column header, so the first row in the row-level cases is frame 4.
const std::string kHead = t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::eof());

// In "row cell past the packet", the cell's length byte says 9 but only 3 bytes follow. A
// truncated OK stops after its affected-rows byte. A first answer at sequence id 2 is out of
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryFailure,
    testing::Values(
        QueryFailureCase{"server error", t::frame(1, t::err(1064, "42000", "syntax")), 1064},
        QueryFailureCase{"error in place of a row", kHead + t::frame(4, t::err(1317, "70100", "interrupted")), 1317},
        QueryFailureCase{"closed before the answer", "", 2013},
        QueryFailureCase{"closed within the rows", kHead + t::frame(4, t::row({"1"})), 2013},
        QueryFailureCase{"empty answer", t::frame(1, ""), 2027},
        QueryFailureCase{"zero columns", t::frame(1, std::string(1, '\0') + "x"), 2027},
        QueryFailureCase{"garbled column definition", t::frame(1, "\x01") + t::frame(2, "\x03"), 2027},
        QueryFailureCase{"row in place of the column EOF",
                         t::frame(1, "\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::row({"1"})), 2027},
        QueryFailureCase{"row with too many cells", kHead + t::frame(4, t::row({"1", "2"})), 2027},
        QueryFailureCase{"row cell past the packet", kHead + t::frame(4, "\x09" "abc"), 2027},
        QueryFailureCase{"answer with sequence id 2", t::frame(2, t::ok()), 2027},
        QueryFailureCase{"truncated OK", t::frame(1, std::string("\x00\x01", 2)), 2027}));

TEST(InitDb, SendsTheNameAndTakesTheServersAnswer) {
    InitDbExchange exchange("baza1");
    // The command byte 0x02 is followed by the name with no terminator.
    EXPECT_EQ(replayExchange(exchange, t::frame(1, t::ok())), t::frame(0, "\x02" "baza1"));
    InitDbExchange unknown("nosuch");
    std::string message;
    // The server's error code and message come through unchanged.
    EXPECT_EQ(errorCodeOf(unknown, t::frame(1, t::err(1049, "42000", "Unknown database 'nosuch'")), &message), 1049);
    EXPECT_EQ(message, "Unknown database 'nosuch'");
}

TEST(Quit, WritesComQuitAndReadsNothing) {
    QuitExchange exchange;
    // With no server bytes, the replay still succeeds, because quitting reads no answer.
    EXPECT_EQ(replayExchange(exchange, ""), t::frame(0, "\x01"));
}

}  // namespace
