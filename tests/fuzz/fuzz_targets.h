#pragma once
// Every fuzz target, by the name of its seed corpus directory (corpus/<name>/).
#include <string_view>

namespace fuzz {

void greeting(std::string_view data);
void authSwitch(std::string_view data);
void authMoreData(std::string_view data);
void okPacket(std::string_view data);
void errPacket(std::string_view data);
void eofPacket(std::string_view data);
void columnDefinition(std::string_view data);
void textRow(std::string_view data);
void lengthEncoded(std::string_view data);
void framing(std::string_view data);
void queryExchange(std::string_view data);
void queryPipeline(std::string_view data);
void loginExchange(std::string_view data);

struct Target {
    const char* name;
    void (*run)(std::string_view);
};

inline constexpr Target kTargets[] = {
    {"greeting", greeting},           {"auth_switch", authSwitch},
    {"auth_more_data", authMoreData}, {"ok", okPacket},
    {"err", errPacket},               {"eof", eofPacket},
    {"column_definition", columnDefinition}, {"text_row", textRow},
    {"lenenc", lengthEncoded},        {"framing", framing},
    {"query_exchange", queryExchange}, {"login_exchange", loginExchange},
    {"query_pipeline", queryPipeline},
};

}  // namespace fuzz
