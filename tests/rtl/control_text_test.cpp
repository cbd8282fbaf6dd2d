// Hostile text shown on a terminal or written to the log: control characters
// escaped, a log entry kept within what syslog keeps, its end (the advice) whole.
#include "rtl/control_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    std::string text;
    bool keepLineBreaks;
    std::string shown;
};

class Escaped : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaped, ControlCharactersAreShownNotObeyed) {
    EXPECT_EQ(rtl::escapedControls(GetParam().text, GetParam().keepLineBreaks), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Escaped,
    testing::Values(EscapeCase{"plain text, \xD2\xE0\xE1\xE5\xEB\xE0 \\ 'x'", false, "plain text, \xD2\xE0\xE1\xE5\xEB\xE0 \\ 'x'"},
                    EscapeCase{"\x1b[31mred\x1b]0;title\x07", false, "\\x1b[31mred\\x1b]0;title\\x07"},
                    EscapeCase{std::string("a\0b\x7f\t\x1f", 6), false, "a\\x00b\\x7f\\x09\\x1f"},
                    EscapeCase{"one\r\ntwo\nthree\rover", false, "one\\x0d\\x0atwo\\x0athree\\x0dover"},
                    EscapeCase{"one\r\ntwo\nthree\rover", true, "one\ntwo\nthree\\x0dover"},
                    EscapeCase{"\x80\x9f\xa0\xff", false, "\x80\x9f\xa0\xff"}));

TEST(LogEntry, AShortOneStaysWhole) {
    const std::string entry = "baza1: failed; stopped while merging: Table 'x' is full; a new start finishes the update";
    EXPECT_EQ(rtl::cappedLogEntry(entry), entry);
}

TEST(LogEntry, ALongOneKeepsItsBeginningAndItsAdviceWithinAKibibyte) {
    const std::string head = "baza1: failed; stopped while merging: ";
    const std::string advice = "; nothing was changed in baza1; a new start does the update";
    // Two-byte characters all through, so that a cut could split one.
    std::string message;
    for (int i = 0; i < 100000; ++i) message += "\xD0\x96";
    const std::string capped = rtl::cappedLogEntry(head + message + advice);
    EXPECT_LE(capped.size(), 1030u);
    EXPECT_EQ(capped.rfind(head, 0), 0u);
    ASSERT_GE(capped.size(), advice.size());
    EXPECT_EQ(capped.substr(capped.size() - advice.size()), advice);
    EXPECT_NE(capped.find(" [...] "), std::string::npos);
    // Whole characters only: every byte of the message part is one of the pair.
    const std::string middle = capped.substr(head.size(), capped.size() - head.size() - advice.size());
    const std::string cut = " [...] ";
    const std::size_t at = middle.find(cut);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(at % 2, 0u) << "the beginning ends inside a character";
    EXPECT_EQ((middle.size() - at - cut.size()) % 2, 0u) << "the end starts inside a character";
    EXPECT_EQ(middle.substr(0, 2), "\xD0\x96");
    EXPECT_EQ(middle.substr(at + cut.size(), 2), "\xD0\x96");
}

}  // namespace
