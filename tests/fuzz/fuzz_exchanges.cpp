// Whole conversations driven by the input as the server's side: a query (or a
// switch of database) and a login. The first input byte sets the slice size in
// which the bytes arrive, so packets are split at every point. The only way out
// is the end of the exchange or an EMyError: any other exception is a fault.
#include <string>

#include "mysql/net/errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/exchange/pipeline.h"
#include "mysql/net/exchange/replay.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/fuzz_targets.h"

namespace fuzz {
namespace {

std::size_t sliceSize(std::uint8_t setting) { return (setting & 127u) + 1; }

}  // namespace

// Bit 7 of the first byte chooses a database switch instead of a query.
void queryExchange(std::string_view data) {
    const Split input = splitFirstByte(data);
    try {
        if ((input.setting & 128u) != 0) {
            mysql::net::InitDbExchange exchange("baza1");
            (void)mysql::net::replayExchange(exchange, std::string(input.rest), sliceSize(input.setting));
            return;
        }
        mysql::net::QueryExchange exchange("select *\r\nfrom tarifi\r\nwhere tarifa='0101210000'");
        (void)mysql::net::replayExchange(exchange, std::string(input.rest), sliceSize(input.setting));
        const auto& result = exchange.result();
        for (const auto& row : result.rows) {
            require(row.size() == result.columns.size(), "a fetched row with another number of cells than columns");
        }
    } catch (const mysql::EMyError&) {
    }
}

// Three queries on their way at once, the input as the server's answers to them.
// Each answer that completes belongs to one query: never more answers than queries.
void queryPipeline(std::string_view data) {
    const Split input = splitFirstByte(data);
    const std::size_t slice = sliceSize(input.setting);
    mysql::net::QueryPipeline pipeline;
    for (const char* sql : {"select *\r\nfrom tarifi\r\nwhere tarifa='0101210000'", "UPDATE t SET a=1", "select 2"}) {
        pipeline.queue(sql);
    }
    (void)pipeline.takeOutgoing(std::size_t{1} << 15);
    std::size_t answers = 0;
    try {
        for (std::size_t at = 0; at < input.rest.size(); at += slice) {
            pipeline.feed(input.rest.substr(at, slice));
            while (const auto answer = pipeline.nextAnswer()) {
                ++answers;
                for (const auto& row : answer->result.rows) {
                    require(row.size() == answer->result.columns.size(),
                            "a fetched row with another number of cells than columns");
                }
            }
        }
    } catch (const mysql::EMyError&) {
    }
    require(answers <= 3, "more answers than queries");
}

// Bit 7 of the first byte lets the client ask the server for its RSA key; bit 6
// makes it insist on TLS (the replay notes where TLS started and goes on in the
// clear). The password may be seen only after TLS started.
void loginExchange(std::string_view data) {
    const Split input = splitFirstByte(data);
    mysql::net::LoginSettings settings;
    settings.user = "root";
    settings.password = "fuzz-password";
    settings.database = "baza";
    settings.getServerPublicKey = (input.setting & 128u) != 0;
    if ((input.setting & 64u) != 0) settings.sslMode = mysql::SslMode::Required;
    mysql::net::ReplayTransport transport(std::string(input.rest), sliceSize(input.setting));
    try {
        mysql::net::LoginExchange exchange(settings);
        mysql::net::PacketChannel channel;
        mysql::net::runExchange(exchange, channel, transport);
    } catch (const mysql::EMyError&) {
    }
    const std::string& written = transport.written();
    const std::size_t clearUpTo = transport.tlsStartedAfter().value_or(written.size());
    require(written.substr(0, clearUpTo).find(settings.password) == std::string::npos,
            "the password went out in clear");
}

}  // namespace fuzz
