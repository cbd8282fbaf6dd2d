#include "rtl/cp1251.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string cp1251;
    std::string utf8;
};

class Cp1251RoundTrip : public testing::TestWithParam<Case> {};

TEST_P(Cp1251RoundTrip, ConvertsBothWays) {
    EXPECT_EQ(rtl::cp1251ToUtf8(GetParam().cp1251), GetParam().utf8);
    EXPECT_EQ(rtl::utf8ToCp1251(GetParam().utf8), GetParam().cp1251);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1251RoundTrip,
    testing::Values(Case{"", ""}, Case{"PCS 0102", "PCS 0102"},
                    // "ЦАРИНСКА ТАРИФА 2020"
                    Case{"\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0 \xD2\xC0\xD0\xC8\xD4\xC0 2020",
                         "ЦАРИНСКА ТАРИФА 2020"},
                    // Macedonian letters outside the Russian block: Ѓ ѓ Ѕ ѕ Ј ј Љ љ Њ њ Ќ ќ Џ џ
                    Case{"\x81\x83\xBD\xBE\xA3\xBC\x8A\x9A\x8C\x9C\x8D\x9D\x8F\x9F",
                         "ЃѓЅѕЈјЉљЊњЌќЏџ"},
                    Case{std::string("a\0b", 3), std::string("a\0b", 3)}));

TEST(Cp1251, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(rtl::utf8ToCp1251("日本"), "??");
    EXPECT_EQ(rtl::utf8ToCp1251("\xD0"), "?");          // cut short
    EXPECT_EQ(rtl::utf8ToCp1251("\xFF" "A"), "?A");      // not a lead byte
    EXPECT_EQ(rtl::cp1251ToUtf8("\x98"), "\xEF\xBF\xBD");  // the one unassigned byte
}

}  // namespace
