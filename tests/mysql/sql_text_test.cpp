#include "mysql/sql_text.h"

#include <gtest/gtest.h>

#include "rtl/ascii_case.h"

namespace {

struct JoinCase {
    std::vector<std::string> lines;
    std::string text;
};

class JoinSqlLines : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinSqlLines, JoinsWithCrLfAndTrimsOnlyTheEnd) {
    EXPECT_EQ(mysql::joinSqlLines(GetParam().lines), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JoinSqlLines,
    testing::Values(
        JoinCase{{}, ""}, JoinCase{{"drop table if exists tarifa2020"}, "drop table if exists tarifa2020"},
        JoinCase{{"select *", "from tarifa2020"}, "select *\r\nfrom tarifa2020"},
        // The blank ending a middle line reaches the server; the one ending the text does not.
        JoinCase{{"(tar1, y2014, ", "y2015)"}, "(tar1, y2014, \r\ny2015)"},
        JoinCase{{"CREATE TABLE `t` (", ") ENGINE=MyISAM DEFAULT CHARSET=cp1251 "},
                 "CREATE TABLE `t` (\r\n) ENGINE=MyISAM DEFAULT CHARSET=cp1251"},
        JoinCase{{"select 1", "", "  ", "\t"}, "select 1"},
        JoinCase{{"  select 1"}, "  select 1"},  // leading blanks stay
        JoinCase{{"ALTER TABLE x;"}, "ALTER TABLE x;"}, JoinCase{{" ", ""}, ""}));

TEST(CaseInsensitiveNames, CompareAsciiLettersOnly) {
    EXPECT_TRUE(rtl::equalsIgnoringCase("Tarifa", "tARIFA"));
    EXPECT_FALSE(rtl::equalsIgnoringCase("tarifa", "tarifa "));
    // Windows-1251 bytes are not folded: "Ж" (0xC6) and "ж" (0xE6) stay distinct.
    EXPECT_FALSE(rtl::equalsIgnoringCase("\xC6", "\xE6"));
}

}  // namespace
