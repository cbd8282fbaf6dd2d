// Damaged server bytes: a login and a query answer cut at every position and
// with every byte replaced by values that mean something to the protocol.
// Whatever the damage, the exchange ends with an EMyError or a result; never a
// crash, a hang or another kind of exception (the sanitizer build checks the rest).
#include <gtest/gtest.h>

#include "mysql/net/errors.h"
#include "mysql/net/exchange/commands.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/exchange/prepared.h"
#include "mysql/net/exchange/replay.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
namespace t = mysql_net_test;

const std::string kLoginBytes = t::frame(0, t::greeting({.plugin = "caching_sha2_password"})) +
                                t::frame(2, t::authSwitch("mysql_native_password")) + t::frame(4, t::ok());

const std::string kQueryBytes = t::frame(1, "\x02") + t::frame(2, t::columnDefinition("a")) +
                                t::frame(3, t::columnDefinition("b")) + t::frame(4, t::eof()) +
                                t::frame(5, t::row({"1", std::nullopt})) + t::frame(6, t::row({"", std::string(300, 'x')})) +
                                t::frame(7, t::eof());

// An execution whose definitions come again (a date, a string, an int), then one
// that leaves them out, each with a row holding a NULL.
const std::string kExecuteBytes =
    t::frame(1, std::string("\x03\x01", 2)) + t::frame(2, t::columnDefinition("d", 0x0A)) +
    t::frame(3, t::columnDefinition("s")) + t::frame(4, t::columnDefinition("i", 0x03)) + t::frame(5, t::eof()) +
    t::frame(6, std::string("\x00\x08\x04\xE4\x07\x01\x1F\x2A\x00\x00\x00", 11)) + t::frame(7, t::eof());
const std::string kCachedExecuteBytes =
    t::frame(1, std::string("\x03\x00", 2)) + t::frame(2, t::eof()) +
    t::frame(3, std::string("\x00\x04\x03\x61\x62\x63\x2A\x00\x00\x00", 10)) + t::frame(4, t::eof());

struct Conversation {
    const char* name;
    const std::string* bytes;
    void (*run)(const std::string& serverBytes);
};

void runLogin(const std::string& bytes) {
    LoginExchange login(LoginSettings{"root", "pw", "baza", std::nullopt, false, ""});
    replayExchange(login, bytes, 7);
}

void runQuery(const std::string& bytes) {
    QueryExchange query("SELECT a, b FROM t");
    replayExchange(query, bytes, 7);
}

void runExecute(const std::string& bytes) {
    auto statement = std::make_shared<mysql::PreparedStatement>();
    ExecuteExchange execute(statement, {std::string("0101")}, true);
    replayExchange(execute, bytes, 7);
}

// The statement already holds the definitions a first answer brought.
void runCachedExecute(const std::string& bytes) {
    auto statement = std::make_shared<mysql::PreparedStatement>();
    ExecuteExchange first(statement, {std::string("0101")}, true);
    replayExchange(first, kExecuteBytes, 7);
    ExecuteExchange execute(statement, {std::string("0101")}, true);
    replayExchange(execute, bytes, 7);
}

class Damaged : public testing::TestWithParam<Conversation> {};

TEST_P(Damaged, IntactBytesGoThrough) { EXPECT_NO_THROW(GetParam().run(*GetParam().bytes)); }

TEST_P(Damaged, CutAnywhereIsALostConnection) {
    const std::string& bytes = *GetParam().bytes;
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        try {
            GetParam().run(bytes.substr(0, length));
            ADD_FAILURE() << "accepted " << length << " of " << bytes.size() << " bytes";
        } catch (const mysql::EMyError& error) {
            EXPECT_EQ(error.errorCode(), 2013) << "cut at " << length << ": " << error.message();
        }
    }
}

TEST_P(Damaged, AnyByteReplacedEndsInAResultOrAnEMyError) {
    const std::string& bytes = *GetParam().bytes;
    for (std::size_t position = 0; position < bytes.size(); ++position) {
        for (const char value : {'\x00', '\x01', '\x02', '\x0C', '\x7F', '\xFB', '\xFC', '\xFD', '\xFE', '\xFF'}) {
            std::string damaged = bytes;
            damaged[position] = value;
            try {
                GetParam().run(damaged);
            } catch (const mysql::EMyError&) {
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversations, Damaged,
                         testing::Values(Conversation{"Login", &kLoginBytes, runLogin},
                                         Conversation{"Query", &kQueryBytes, runQuery},
                                         Conversation{"Execute", &kExecuteBytes, runExecute},
                                         Conversation{"CachedExecute", &kCachedExecuteBytes, runCachedExecute}),
                         [](const testing::TestParamInfo<Conversation>& param) { return param.param.name; });

}  // namespace
