// The embedded statement as text: its size, its line structure and the row syntax,
// and that the reader used by the other tests rejects what the server would misread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "embedded_list.h"
#include "tariffupdate/resource/tarifa2020.h"

namespace tariffupdate::test {
namespace {

TEST(TarifaStatementText, HasTheExactSizeAndHeader) {
    const std::string_view text = tarifa2020Statement();
    // 278,175 bytes, and the header is followed at once by CR LF with no space or other byte
    // between them.
    EXPECT_EQ(text.size(), 278'175u);
    EXPECT_TRUE(text.starts_with(std::string(kHeaderLine) + "\r\n"));
}

// 64-bit FNV-1a: each byte is XORed in and then multiplied by the prime, with uint64_t wrapping
// modulo 2^64. The unsigned char cast makes bytes above 0x7F XOR in as 128..255.
std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t digest = 0xcbf29ce484222325u;
    for (const char byte : bytes) {
        digest = (digest ^ static_cast<unsigned char>(byte)) * 0x100000001b3u;
    }
    return digest;
}

// The totals below cannot see a rate or unit swapped for another that keeps every total;
// the digest can. A regenerated list brings its new digest (make_tarifa2020.py prints it).
TEST(TarifaStatementText, IsTheCommittedListByteForByte) {
    EXPECT_EQ(fnv1a64(tarifa2020Statement()), 0x308f332fee9891e0u);
}

TEST(TarifaStatementText, SeparatesLinesOnlyWithCrLfAndEndsWithoutBreakOrSemicolon) {
    const std::string_view text = tarifa2020Statement();
    const auto count = [text](char c) { return std::count(text.begin(), text.end(), c); };
    std::size_t crLf = 0;
    // The search starts again two bytes past each match, so a pair is never counted twice.
    for (auto at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++crLf;
    EXPECT_EQ(crLf, 9'835u);
    // With 9,835 pairs and as many CR and LF bytes, every CR and every LF belongs to a pair, and
    // the 9,835 breaks separate 9,836 lines. The server load test appends the semicolon that is
    // absent here.
    EXPECT_EQ(count('\r'), 9'835);
    EXPECT_EQ(count('\n'), 9'835);
    EXPECT_EQ(count(';'), 0);
    EXPECT_EQ(count('\0'), 0);
    EXPECT_TRUE(text.ends_with(")"));
}

TEST(TarifaStatementText, ParsesIntoOneRowPerLine) {
    // ASSERT_NO_THROW ends the test at once if reading the list throws, before its size is
    // checked.
    ASSERT_NO_THROW(embeddedRows());
    EXPECT_EQ(embeddedRows().size(), 9'835u);
}

struct RowCase {
    std::string_view text;
    bool valid;
};

// Only the text is printed, and the tests are named by their index because no name generator is
// given.
void PrintTo(const RowCase& rowCase, std::ostream* out) { *out << rowCase.text; }

class TarifaRowSyntax : public ::testing::TestWithParam<RowCase> {};

TEST_P(TarifaRowSyntax, AcceptsOnlyTheListsRowForm) {
    EXPECT_EQ(parseRow(GetParam().text).has_value(), GetParam().valid) << GetParam().text;
}

// The valid cases are the first and last rows and a fractional rate. The others break one rule
// each: "5.50" has two decimals, "100" has three digits, "5\r" fails the digit check, a trailing
// space fails ends_with(")"), and three fields leave no comma after the rate.
INSTANTIATE_TEST_SUITE_P(Rows, TarifaRowSyntax, ::testing::Values(
    RowCase{"('0101210000','PCS',0,5)", true},
    RowCase{"('9706000000','KGM',7,18)", true},
    RowCase{"('2844202500','GFI',12.5,18)", true},
    RowCase{"('0101210000','PCS',0.0,5)", false},      // trailing zero
    RowCase{"('0101210000','PCS',5.50,5)", false},     // two decimals
    RowCase{"('0101210000','PCS',1.25,5)", false},
    RowCase{"('0101210000','PCS',5.,5)", false},
    RowCase{"('0101210000','PCS',05,5)", false},       // leading zero
    RowCase{"('0101210000','PCS',-1,5)", false},
    RowCase{"('0101210000','PCS',100,5)", false},
    RowCase{"('0101210000','PCS','0',5)", false},      // quoted rate
    RowCase{"('0101210000','PCS',0,'5')", false},
    RowCase{"('0101210000','PCS',0,5.0)", false},
    RowCase{"('010121000','PCS',0,5)", false},         // nine digits
    RowCase{"('01012100000','PCS',0,5)", false},
    RowCase{"('01012100a0','PCS',0,5)", false},
    RowCase{"('0101210000','PC',0,5)", false},
    RowCase{"('0101210000','pcs',0,5)", false},
    RowCase{"('0101210000','PCS',0,5) ", false},
    RowCase{" ('0101210000','PCS',0,5)", false},
    RowCase{"('0101210000', 'PCS',0,5)", false},
    RowCase{"('0101210000','PCS',0,5\r)", false},
    RowCase{"('0101210000','PCS',0,5);", false},
    RowCase{"('0101210000','PCS',0)", false},
    RowCase{"('0101210000','PCS',0,5,1)", false}));

class TarifaStatementSyntax : public ::testing::TestWithParam<std::string_view> {};

TEST_P(TarifaStatementSyntax, RejectsAMisplacedByte) {
    EXPECT_THROW(parseStatement(GetParam()), std::runtime_error);
}

// A final break leaves an empty last line, and a semicolon makes the row end in ';'. A bare LF
// gives a header without CR LF. The fifth statement has a single CR LF, so its VAT is read as
// "5),\n(...". The sixth lacks a comma on a row that is not the last.
INSTANTIATE_TEST_SUITE_P(Statements, TarifaStatementSyntax, ::testing::Values(
    "INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5)\r\n",   // final break
    "INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5);",      // semicolon
    "INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5),",      // comma at the end
    "INSERT INTO `tarifa2020` VALUES\n('0101210000','PCS',0,5)",         // bare LF
    "INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5),\n('0101291000','PCS',0,5)",
    "INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5)\r\n('0101291000','PCS',0,5)",
    "INSERT INTO tarifa2020 VALUES\r\n('0101210000','PCS',0,5)",
    "INSERT INTO `tarifa2020` VALUES\r\n"));

TEST(TarifaStatementSyntax, AcceptsTwoWellFormedRows) {
    const auto rows = parseStatement(
        "INSERT INTO `tarifa2020` VALUES\r\n('0101210000','PCS',0,5),\r\n('9706000000','KGM',17.5,18)");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].code, "9706000000");
    EXPECT_EQ(rows[1].rate, "17.5");
    EXPECT_EQ(rateTenths(rows[1].rate), 175);
    EXPECT_EQ(rateTenths("75"), 750);
}

}  // namespace
}  // namespace tariffupdate::test
