// Prepared statements in exact bytes, with no socket: the requests the client
// writes, the prepare's OK, the column count with MariaDB's metadata flag, binary
// rows given back as the text protocol's cells, the extended capabilities of the
// handshake, and the execution exchange with and without the definitions.
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/prepared.h"
#include "mysql/net/exchange/replay.h"
#include "mysql/net/wire/binary_row.h"
#include "mysql/net/wire/constants.h"
#include "mysql/net/wire/handshake.h"
#include "mysql/net/wire/mariadb_capabilities.h"
#include "mysql/net/wire/prepared.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
using mysql::Cell;
using mysql::ColumnDefinition;
using mysql::EMyError;
using mysql::FieldType;
namespace t = mysql_net_test;
using namespace std::string_literals;

// A prepare is command 0x16 followed by the SQL with no terminator. A close is 0x19 and the id in
// four little-endian bytes, so 0x01020304 goes out as 04 03 02 01.
TEST(PreparedRequests, AreWrittenFieldByField) {
    EXPECT_EQ(t::hex(encodePrepare("select ?")), t::hex("\x16select ?"));
    EXPECT_EQ(t::hex(encodeClose(0x01020304)), t::hex("\x19\x04\x03\x02\x01"));
    // No parameters: command, id, no cursor, one iteration.
    EXPECT_EQ(t::hex(encodeExecute(7, {})), t::hex("\x17\x07\x00\x00\x00\x00\x01\x00\x00\x00"s));
    // A string and a NULL: the NULL bitmap, the types (string, null), the one value.
    const std::vector<Cell> params{"a'b\0"s, std::nullopt};
    // After the ten-byte head, bitmap 0x02 marks the second parameter NULL and 0x01 says types
    // follow. Each type takes two bytes (0xFE string, 0x06 NULL). Only the non-NULL value is
    // written, length-prefixed, with its quote and NUL kept as they are.
    EXPECT_EQ(t::hex(encodeExecute(7, params)),
              t::hex("\x17\x07\x00\x00\x00\x00\x01\x00\x00\x00"s + "\x02\x01" + "\xFE\x00\x06\x00"s +
                     "\x04"
                     "a'b\0"s));
    // Nine parameters take two bitmap bytes.
    std::vector<Cell> nine(9, Cell("x"));
    nine[8].reset();
    // Bytes 10 to 12 hold the bitmap and the types flag. Nine parameters need (9 + 7) / 8 = 2
    // bitmap bytes, and the NULL ninth is bit 0 of the second: 00 01. Then comes the 01 that says
    // types follow.
    const std::string nineBytes = encodeExecute(1, nine);
    EXPECT_EQ(t::hex(nineBytes.substr(10, 3)), t::hex("\x00\x01\x01"s));
}

TEST(PreparedAnswers, PrepareOkIsReadExactlyOrNotAtAll) {
    // Status 0, the id in 4 bytes, column and parameter counts in 2 each, a filler byte and
    // warnings in 2: twelve bytes in all.
    const std::string ok = "\x00"s + t::le(9, 4) + t::le(29, 2) + t::le(1, 2) + "\x00"s + t::le(3, 2);
    const auto decoded = decodePrepareOk(ok);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->statementId, 9u);
    EXPECT_EQ(decoded->columnCount, 29u);
    EXPECT_EQ(decoded->paramCount, 1u);
    EXPECT_EQ(decoded->warnings, 3u);
    // Ten bytes, without the filler and warnings, are accepted. Nine bytes, a byte past the
    // twelve, a status other than 0 and an empty payload are all refused.
    EXPECT_TRUE(decodePrepareOk(ok.substr(0, 10))) << "no warnings from an old server";
    for (const std::string& bad : {ok.substr(0, 9), ok + "x", "\x01" + ok.substr(1), std::string()})
        EXPECT_FALSE(decodePrepareOk(bad)) << t::hex(bad);
    // A count of 5000 columns fits its two bytes yet is refused.
    const std::string tooManyColumns = "\x00"s + t::le(9, 4) + t::le(5000, 2) + t::le(1, 2) + "\x00"s + t::le(0, 2);
    EXPECT_FALSE(decodePrepareOk(tooManyColumns));
}

TEST(PreparedAnswers, ColumnCountCarriesTheMetadataFlagOnlyWhenAskedFor) {
    struct Case {
        std::string payload;
        bool cache;
        std::optional<std::pair<std::uint64_t, bool>> expected;
    };
    // With the cache asked for, the length-encoded count is followed by one byte: 1 when
    // definitions follow, 0 when they are left out. Without the cache, the count alone means they
    // follow. 0xFC takes the next two bytes as the count, so 00 01 is 256.
    const std::vector<Case> cases{
        {"\x1D", false, std::make_pair(29, true)},
        {"\x1D\x01", true, std::make_pair(29, true)},
        {"\x1D\x00"s, true, std::make_pair(29, false)},
        {"\xFC\x00\x01\x00"s, true, std::make_pair(256, false)},
        {"\x1D", true, std::nullopt},       // the flag is missing
        {"\x1D\x01", false, std::nullopt},  // a byte too many
        {"\x1D\x02", true, std::nullopt},   // neither yes nor no
        {"\x00\x01"s, true, std::nullopt},  // no columns
        {"\xFB\x01", true, std::nullopt},   // NULL is no count
    };
    for (const Case& c : cases) {
        const auto decoded = decodeResultColumnCount(c.payload, c.cache);
        ASSERT_EQ(decoded.has_value(), c.expected.has_value()) << t::hex(c.payload);
        if (!decoded) continue;
        EXPECT_EQ(decoded->count, c.expected->first);
        EXPECT_EQ(decoded->metadataFollows, c.expected->second);
    }
}

// Sets only type, flags, length and decimals; length defaults to 11 and decimals to 0, and every
// other field stays default.
ColumnDefinition column(FieldType type, std::uint16_t flags = 0, std::uint32_t length = 11, std::uint8_t decimals = 0) {
    ColumnDefinition definition;
    definition.type = type;
    definition.flags = flags;
    definition.columnLength = length;
    definition.decimals = decimals;
    return definition;
}

// One column of the given kind; the row's header and one-byte NULL bitmap come first.
std::optional<mysql::Row> oneCell(const ColumnDefinition& definition, const std::string& value) {
    // For one column the bitmap is one byte, since the two reserved bits plus one column fit in
    // eight. Both bytes 0 mean a valid header and no NULL.
    return decodeBinaryRow("\x00\x00"s + value, {definition});
}

TEST(BinaryRow, EachValueComesBackAsTheTextProtocolWritesIt) {
    constexpr std::uint16_t kUnsigned = mysql::column_flag::kUnsigned;
    constexpr std::uint16_t kZeroFill = 0x0040;
    struct Case {
        const char* what;
        ColumnDefinition definition;
        std::string value;
        std::string text;
    };
    // Integers are little-endian and signed unless kUnsigned is set; mediumint comes in four
    // bytes. Zerofill pads to columnLength, so 42 in int(6) is 000042. Dates and times start with
    // their length: 0 is the zero value, 4 a date, 7 adds h:m:s and 11 adds microseconds.
    // Microseconds are printed to the column's decimals: 0x01E078 = 123000 gives .123, none gives
    // .000. A time is sign, days, h, m, s: days 0x22 = 34 and hours 0x16 = 22 give 34 × 24 + 22 =
    // 838 hours.
    const std::vector<Case> cases{
        {"tinyint", column(FieldType::Tiny), "\x80", "-128"},
        {"tinyint unsigned", column(FieldType::Tiny, kUnsigned), "\xFF", "255"},
        {"smallint", column(FieldType::Short), "\x00\x80"s, "-32768"},
        {"year", column(FieldType::Year, kUnsigned | kZeroFill, 4), "\x00\x00"s, "0000"},
        {"year 2020", column(FieldType::Year, kUnsigned | kZeroFill, 4), "\xE4\x07", "2020"},
        {"int", column(FieldType::Long), "\xFF\xFF\xFF\xFF", "-1"},
        {"int unsigned", column(FieldType::Long, kUnsigned), "\xFF\xFF\xFF\xFF", "4294967295"},
        {"mediumint", column(FieldType::Int24), "\x00\x00\x80\xFF"s, "-8388608"},
        {"int(6) zerofill", column(FieldType::Long, kUnsigned | kZeroFill, 6), "\x2A\x00\x00\x00"s, "000042"},
        {"int(255) zerofill", column(FieldType::Long, kUnsigned | kZeroFill, 255), "\x2A\x00\x00\x00"s,
         std::string(253, '0') + "42"},
        {"bigint", column(FieldType::LongLong), "\x00\x00\x00\x00\x00\x00\x00\x80"s, "-9223372036854775808"},
        {"bigint unsigned", column(FieldType::LongLong, kUnsigned), std::string(8, '\xFF'), "18446744073709551615"},
        {"decimal", column(FieldType::NewDecimal), "\x05-3.50", "-3.50"},
        {"cp1251 text", column(FieldType::VarString), "\x06\xF2\xE0\xF0\xE8\xF4\xE0", "\xF2\xE0\xF0\xE8\xF4\xE0"},
        {"empty text", column(FieldType::String), "\x00"s, ""},
        {"blob with NUL", column(FieldType::Blob), "\x02\x00\xFF"s, "\x00\xFF"s},
        {"zero date", column(FieldType::Date), "\x00"s, "0000-00-00"},
        {"date", column(FieldType::Date), "\x04\xE4\x07\x01\x1F", "2020-01-31"},
        {"date with zero parts", column(FieldType::Date), "\x04\xE4\x07\x00\x00"s, "2020-00-00"},
        {"datetime", column(FieldType::DateTime), "\x07\xE3\x07\x0C\x1F\x17\x3B\x3B", "2019-12-31 23:59:59"},
        {"datetime at midnight", column(FieldType::DateTime), "\x04\xD0\x07\x01\x01", "2000-01-01 00:00:00"},
        {"datetime(3)", column(FieldType::DateTime, 0, 23, 3), "\x0B\xD0\x07\x01\x01\x00\x00\x00\x78\xE0\x01\x00"s,
         "2000-01-01 00:00:00.123"},
        {"datetime(3) whole", column(FieldType::DateTime, 0, 23, 3), "\x04\xD0\x07\x01\x01", "2000-01-01 00:00:00.000"},
        {"timestamp(6)", column(FieldType::Timestamp, 0, 26, 6), "\x0B\xE4\x07\x02\x1D\x0C\x22\x38\x01\x00\x00\x00"s,
         "2020-02-29 12:34:56.000001"},
        {"zero time", column(FieldType::Time), "\x00"s, "00:00:00"},
        {"time -838:59:59", column(FieldType::Time), "\x08\x01\x22\x00\x00\x00\x16\x3B\x3B"s, "-838:59:59"},
        {"time(2)", column(FieldType::Time, 0, 11, 2), "\x0C\x00\x00\x00\x00\x00\x0C\x00\x00\x20\xA1\x07\x00"s,
         "12:00:00.50"},
    };
    // Each value is decoded as a row's only column, and the cell must equal the text protocol's
    // string byte for byte.
    for (const Case& c : cases) {
        const auto row = oneCell(c.definition, c.value);
        ASSERT_TRUE(row) << c.what;
        EXPECT_EQ(row->at(0), Cell(c.text)) << c.what;
    }
}

TEST(BinaryRow, NullsComeFromTheBitmapAfterItsTwoReservedBits) {
    // The bitmap's first two bits are reserved, so column n is bit n + 2, and nine columns need (9
    // + 2 + 7) / 8 = 2 bytes.
    const std::vector<ColumnDefinition> columns(9, column(FieldType::Tiny));
    // Columns 0 and 8 NULL: bits 2 and 10.
    const auto row = decodeBinaryRow("\x00\x04\x04"s + "\x01\x02\x03\x04\x05\x06\x07"s, columns);
    ASSERT_TRUE(row);
    // Only the seven non-NULL columns have values in the payload; the NULLs take no bytes.
    EXPECT_EQ(*row, (mysql::Row{std::nullopt, "1", "2", "3", "4", "5", "6", "7", std::nullopt}));
}

TEST(BinaryRow, MalformedRowsAndFloatingPointAreRefused) {
    const ColumnDefinition integer = column(FieldType::Long);
    struct Case {
        const char* what;
        std::vector<ColumnDefinition> columns;
        std::string payload;
    };
    // Each case breaks one rule. The header byte must be 0, the bitmap and every value must be
    // whole, and no bytes may follow the last value. Date and time lengths and fields must be in
    // range, and float, double and the NULL type are refused.
    const std::vector<Case> cases{
        {"empty", {integer}, ""},
        {"wrong header", {integer}, "\x01\x00\x01\x00\x00\x00"s},
        {"bitmap cut", {}, "\x00"s},
        {"value cut", {integer}, "\x00\x00\x01\x00"s},
        {"bytes after the last value", {integer}, "\x00\x00\x01\x00\x00\x00\x00"s},
        {"string longer than the packet",
         {column(FieldType::VarString)},
         "\x00\x00\x05"
         "abc"s},
        {"date of 5 bytes", {column(FieldType::Date)}, "\x00\x00\x05\xE4\x07\x01\x01\x01"s},
        {"month 13", {column(FieldType::Date)}, "\x00\x00\x04\xE4\x07\x0D\x01"s},
        {"minute 60", {column(FieldType::Time)}, "\x00\x00\x08\x00\x00\x00\x00\x00\x01\x3C\x00"s},
        {"float", {column(FieldType::Float)}, "\x00\x00\x00\x00\x80\x3F"s},
        {"double", {column(FieldType::Double)}, "\x00\x00"s + std::string(8, '\0')},
        {"a value for the NULL type", {column(FieldType::Null)}, "\x00\x00\x00"s},
        // A zero-filled width no integer column has: padding to it would take 2 GB.
        {"zero-filled to 2 GB", {column(FieldType::Long, 0x0060, 0x8E000000)}, "\x00\x00\x2A\x00\x00\x00"s},
    };
    for (const Case& c : cases) EXPECT_FALSE(decodeBinaryRow(c.payload, c.columns)) << c.what;
    EXPECT_FALSE(hasExactTextForm(column(FieldType::Float)));
    // Decimal comes as its own text, as the decoding case above shows, so it has an exact text
    // form; float does not.
    EXPECT_TRUE(hasExactTextForm(column(FieldType::NewDecimal)));
}

// MariaDB's extended capabilities sit in the last 4 of the greeting's 10 reserved
// bytes and of the response's 23; a server that sets CLIENT_MYSQL has none.
TEST(MariadbCapabilities, AreReadFromTheGreetingAndWrittenIntoTheResponse) {
    t::GreetingFields fields;
    std::string greeting = t::greeting(fields);
    // The ten reserved bytes are searched for from offset 30 on; their last four, at +6, then get
    // 0x1C.
    const std::size_t reserved = greeting.find(std::string(10, '\0'), 30);
    ASSERT_NE(reserved, std::string::npos);
    greeting.replace(reserved + 6, 4, t::le(0x1C, 4));  // cache metadata and others
    const auto mariadb = decodeGreeting(greeting);
    ASSERT_TRUE(mariadb);
    EXPECT_EQ(mariadb->mariadbCapabilities, 0x1Cu);

    HandshakeResponse response;
    // Given a MariaDB greeting, settle clears kLongPassword, the bit that doubles as CLIENT_MYSQL
    // below. Of the 0x1C offered, it asks only for kCacheMetadata.
    response.capabilities = capability::kLongPassword | capability::kProtocol41;
    response.user = "u";
    settleMariadbCapabilities(*mariadb, response);
    EXPECT_EQ(response.capabilities, capability::kProtocol41);
    EXPECT_EQ(response.mariadbCapabilities, mariadb_capability::kCacheMetadata);
    // The response starts with capabilities (4), maximum packet size (4), character set (1) and 19
    // reserved zeros, then the four MariaDB bytes holding 0x10: 32 bytes. The SSL request carries
    // the same four bytes at offset 28.
    const std::string encoded = encodeHandshakeResponse(response);
    EXPECT_EQ(t::hex(encoded.substr(0, 32)), t::hex(t::le(capability::kProtocol41, 4) + t::le(0, 4) + "\x00"s +
                                                    std::string(19, '\0') + t::le(0x10, 4)));
    EXPECT_EQ(t::hex(encodeSslRequest(response).substr(28)), t::hex(t::le(0x10, 4)));

    fields.capabilities |= capability::kLongPassword;  // CLIENT_MYSQL: the bytes stay reserved
    std::string mysqlGreeting = t::greeting(fields);
    mysqlGreeting.replace(reserved + 6, 4, t::le(0x1C, 4));
    const auto mysql = decodeGreeting(mysqlGreeting);
    ASSERT_TRUE(mysql);
    // With CLIENT_MYSQL set, the greeting's reserved bytes are ignored, and settle leaves the
    // response as it was.
    EXPECT_EQ(mysql->mariadbCapabilities, 0u);
    HandshakeResponse kept;
    kept.capabilities = capability::kLongPassword | capability::kProtocol41;
    settleMariadbCapabilities(*mysql, kept);
    EXPECT_EQ(kept.capabilities, capability::kLongPassword | capability::kProtocol41);
    EXPECT_EQ(kept.mariadbCapabilities, 0u);
}

// The header byte and one-byte bitmap of a one-column row with no NULL, then the value,
// length-encoded.
std::string binaryRow(const std::string& value) { return "\x00\x00"s + t::lenencText(value); }

// Id 5, one parameter and one VarString column: the definitions an execution keeps when the server
// leaves them out.
std::shared_ptr<mysql::PreparedStatement> statementWithColumn(const std::string& name) {
    auto statement = std::make_shared<mysql::PreparedStatement>();
    statement->id = 5;
    statement->paramCount = 1;
    ColumnDefinition definition;
    definition.name = name;
    definition.type = FieldType::VarString;
    statement->columns.push_back(definition);
    return statement;
}

TEST(ExecuteExchange, LeftOutDefinitionsAreTheStatementsAndTheirEofStillComes) {
    auto statement = statementWithColumn("tarifa");
    // Count 1 with flag 0 means no definitions follow, yet an EOF still comes before the row. The
    // last EOF carries status 0x0022 and 2 warnings.
    const std::string server = t::frame(1, "\x01\x00"s) + t::frame(2, t::eof()) + t::frame(3, binaryRow("0101")) +
                               t::frame(4, t::eof(0x0022, 2));
    // Whether fed one byte at a time or all at once, the exchange must end the same way.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{4096}}) {
        ExecuteExchange sliced(statement, {"0101"}, true);
        const std::string written = replayExchange(sliced, server, slice);
        // The request goes out framed at sequence 0, and the server's answer continues at 1.
        EXPECT_EQ(t::hex(written), t::hex(t::frame(0, encodeExecute(5, {"0101"}))));
        ASSERT_EQ(sliced.result().columns.size(), 1u);
        EXPECT_EQ(sliced.result().columns[0].name, "tarifa");
        EXPECT_EQ(sliced.result().rows, (std::vector<mysql::Row>{{"0101"}}));
        EXPECT_EQ(sliced.result().warnings, 2);
        EXPECT_EQ(sliced.serverStatus(), 0x0022);
    }
}

TEST(ExecuteExchange, DefinitionsSentAgainReplaceTheStatements) {
    auto statement = statementWithColumn("old");
    ExecuteExchange exchange(statement, {"x"}, true);
    // Flag 1 brings a new definition, which replaces the columns of the shared statement itself,
    // not only those of this result.
    replayExchange(exchange, t::frame(1, "\x01\x01") + t::frame(2, t::columnDefinition("new")) + t::frame(3, t::eof()) +
                                 t::frame(4, binaryRow("v")) + t::frame(5, t::eof()));
    EXPECT_EQ(exchange.result().columns.at(0).name, "new");
    EXPECT_EQ(statement->columns.at(0).name, "new");
    EXPECT_EQ(exchange.result().rows.at(0).at(0), "v");
}

// The error a replay raises: the exchange's own (the stream in step, error() set)
// or a lost stream's (error() unset); 0 for none.
int raisedBy(Exchange& exchange, const std::string& server, bool* inStep) {
    try {
        replayExchange(exchange, server);
    } catch (const EMyError& error) {
        *inStep = exchange.error().has_value();
        return error.errorCode();
    }
    *inStep = true;
    return 0;
}

TEST(ExecuteExchange, FailuresKeepOrLoseTheStreamAsTheyMust) {
    // A statement with no columns: this answer sends its definitions (flag 1), so nothing is taken
    // from the statement.
    auto floating = std::make_shared<mysql::PreparedStatement>();
    struct Case {
        const char* what;
        std::shared_ptr<mysql::PreparedStatement> statement;
        std::string server;
        int error;
        bool inStep;
    };
    // A server error keeps the stream in step. A double is read to its last EOF before being
    // refused, so it keeps it too. A count of two with definitions left out for a one-column
    // statement loses the stream, as does a string announcing 9 bytes with only 5 present.
    const std::vector<Case> cases{
        {"the server's error", statementWithColumn("a"),
         t::frame(1, t::err(1146, "42S02", "Table 'baza.tarifi' doesn't exist")), 1146, true},
        // A floating-point column: the rows are read to their end, then refused.
        {"a double", floating,
         t::frame(1, "\x01\x01") + t::frame(2, t::columnDefinition("f", 0x05)) + t::frame(3, t::eof()) +
             t::frame(4, "\x00\x00"s + std::string(8, '\0')) + t::frame(5, t::eof()),
         mysql::client_error::kUnsupportedType, true},
        {"definitions left out that were never sent", statementWithColumn("a"), t::frame(1, "\x02\x00"s),
         mysql::client_error::kMalformedPacket, false},
        {"a row that does not decode", statementWithColumn("a"),
         t::frame(1, "\x01\x00"s) + t::frame(2, t::eof()) +
             t::frame(3,
                      "\x00\x00\x09"
                      "short"s),
         mysql::client_error::kMalformedPacket, false},
    };
    for (const Case& c : cases) {
        ExecuteExchange exchange(c.statement, {"x"}, true);
        bool inStep = false;
        EXPECT_EQ(raisedBy(exchange, c.server, &inStep), c.error) << c.what;
        EXPECT_EQ(inStep, c.inStep) << c.what;
    }
    ExecuteExchange written(statementWithColumn("a"), {"x"}, true);
    // An OK in place of a result set gives the affected rows and no result set.
    replayExchange(written, t::frame(1, t::ok(3)));
    EXPECT_EQ(written.result().affectedRows, 3u);
    EXPECT_FALSE(written.result().hasResultSet);
}

TEST(PrepareExchange, ReadsTheCountsAndBothListsOfDefinitions) {
    PrepareExchange exchange("select * from t where a=?");
    // Statement 12 with two columns and one parameter: the parameter's definition and its EOF come
    // first, then the two columns' definitions and theirs.
    const std::string ok = "\x00"s + t::le(12, 4) + t::le(2, 2) + t::le(1, 2) + "\x00"s + t::le(0, 2);
    const std::string written =
        replayExchange(exchange, t::frame(1, ok) + t::frame(2, t::columnDefinition("?")) + t::frame(3, t::eof()) +
                                     t::frame(4, t::columnDefinition("a")) + t::frame(5, t::columnDefinition("b")) +
                                     t::frame(6, t::eof(0x0002)));
    EXPECT_EQ(written, t::frame(0, "\x16select * from t where a=?"));
    EXPECT_FALSE(exchange.error());
    EXPECT_EQ(exchange.statement().id, 12u);
    EXPECT_EQ(exchange.statement().paramCount, 1u);
    ASSERT_EQ(exchange.statement().columns.size(), 2u);
    EXPECT_EQ(exchange.statement().columns[1].name, "b");

    PrepareExchange noColumns("do ?");
    // With no columns, the answer ends after the parameters' EOF.
    replayExchange(noColumns, t::frame(1, "\x00"s + t::le(13, 4) + t::le(0, 2) + t::le(1, 2) + "\x00"s + t::le(0, 2)) +
                                  t::frame(2, t::columnDefinition("?")) + t::frame(3, t::eof()));
    EXPECT_TRUE(noColumns.statement().columns.empty());
}

// With the metadata cache every result's column count has the flag, a text query's too.
TEST(Query, TakesTheMetadataFlagWhenTheCacheWasAskedFor) {
    // With the cache asked for, the flag after the count is read for a text query too. Flag 0,
    // which would leave a text query's definitions out, makes the replay throw.
    QueryExchange exchange("SELECT 1", true);
    replayExchange(exchange, t::frame(1, "\x01\x01") + t::frame(2, t::columnDefinition("a")) + t::frame(3, t::eof()) +
                                 t::frame(4, t::row({"1"})) + t::frame(5, t::eof()));
    EXPECT_EQ(exchange.result().rows.at(0).at(0), "1");
    QueryExchange leftOut("SELECT 1", true);
    EXPECT_THROW(replayExchange(leftOut, t::frame(1, "\x01\x00"s) + t::frame(2, t::eof())), EMyError);
}

}  // namespace
