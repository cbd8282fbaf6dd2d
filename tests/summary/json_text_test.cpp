// JSON strings from Windows-1251 text: valid UTF-8, every character that JSON
// does not allow as it is escaped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rtl/cp1251.h"
#include "rtl/json_text.h"

namespace {

// One input in the code page and the exact JSON literal jsonString must return, surrounding quotes
// included.
struct Case {
    const char* name;
    std::string cp1251;
    std::string literal;
};

void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

class JsonStrings : public testing::TestWithParam<Case> {};

TEST_P(JsonStrings, AreEscapedUtf8) {
    EXPECT_EQ(rtl::jsonString(GetParam().cp1251), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStrings,
    testing::Values(Case{"Plain", "baza", "\"baza\""},
                    Case{"Cyrillic", "\xF2\xE0\xF0\xE8\xF4\xE0 2020", "\"тарифа 2020\""},
                    Case{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                    Case{"LineBreaks", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
                    Case{"ControlBytes", std::string("\x00\x1A\x7F", 3), "\"\\u0000\\u001a\\u007f\""},
                    Case{"UnassignedByte", "\x98", "\"\xEF\xBF\xBD\""}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(JsonWriter, NestsObjectsAndArraysWithCommasBetweenMembers) {
    rtl::JsonWriter writer;
    writer.beginObject().key("a").value(std::uint64_t{1}).key("b").beginArray();
    writer.beginObject().key("c").null().endObject();
    writer.beginObject().key("d").value(true).key("e").seconds(1.23456).endObject();
    writer.endArray().key("f").value("x").endObject();
    EXPECT_EQ(writer.text(), R"({"a": 1, "b": [{"c": null}, {"d": true, "e": 1.235}], "f": "x"})");
    const nlohmann::json parsed = nlohmann::json::parse(writer.text());
    EXPECT_EQ(parsed["b"][1]["e"], 1.235);
}

// All 256 byte values must give JSON a parser accepts. Converting back has to yield 256 bytes, so
// no byte is dropped or merged with its neighbour.
TEST(JsonWriter, EveryByteValueGivesValidJson) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
    rtl::JsonWriter writer;
    writer.beginObject().key("all").value(all).endObject();
    EXPECT_TRUE(nlohmann::json::accept(writer.text()));
    EXPECT_EQ(rtl::utf8ToCp1251(nlohmann::json::parse(writer.text())["all"].get<std::string>()).size(), 256u);
}

}  // namespace
