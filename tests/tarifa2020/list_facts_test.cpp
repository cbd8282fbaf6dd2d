// The content of the embedded list: codes, chapters, rates, VAT and units, each with the
// exact totals the update relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "embedded_list.h"

namespace tariffupdate::test {
namespace {

// Counts the embedded rows by the text of one StagedRow member, given as a member pointer. The map
// orders its keys as text, not as numbers, so "12.5" comes before "2.1".
template <typename Field>
std::map<std::string_view, int> countBy(Field field) {
    std::map<std::string_view, int> counts;
    for (const StagedRow& row : embeddedRows()) ++counts[row.*field];
    return counts;
}

class TarifaList : public ::testing::Test {
protected:
    // The 9,835 rows are the 9,836 CR LF lines less the header; the check runs once for the suite,
    // before its tests.
    static void SetUpTestSuite() { ASSERT_EQ(embeddedRows().size(), 9'835u); }
};

TEST_F(TarifaList, CodesAreUniqueAndAscending) {
    const auto& rows = embeddedRows();
    for (std::size_t i = 1; i < rows.size(); ++i) {
        // A strict less-than between each pair of neighbours proves order and uniqueness together;
        // i+1 is the one-based number of the later row.
        ASSERT_LT(rows[i - 1].code, rows[i].code) << "row " << i + 1;
    }
}

TEST_F(TarifaList, CoversChapters01To97ExceptReservedChapter77) {
    std::set<std::string_view> chapters;
    // The chapter is the first two digits of the ten-digit code.
    for (const StagedRow& row : embeddedRows()) chapters.insert(row.code.substr(0, 2));
    std::set<std::string> expected;
    // Chapters 01 to 97 without 77 make 96 entries. Both sets hold zero-padded two-character text,
    // so text order equals numeric order and std::equal compares them pairwise.
    for (int chapter = 1; chapter <= 97; ++chapter) {
        // Chapter 5 gives '0','5' and chapter 42 gives '4','2'. The array has no terminator, so
        // emplace is given the length 2.
        const char digits[] = {static_cast<char>('0' + chapter / 10), static_cast<char>('0' + chapter % 10)};
        if (chapter != 77) expected.emplace(digits, 2);
    }
    EXPECT_EQ(chapters.size(), 96u);
    EXPECT_TRUE(std::equal(chapters.begin(), chapters.end(), expected.begin(), expected.end()));
}

TEST_F(TarifaList, BeginsAndEndsWithTheKnownRows) {
    const auto lines = embeddedLines();
    ASSERT_EQ(lines.size(), 9'836u);
    const std::vector<std::string_view> first(lines.begin() + 1, lines.begin() + 4);
    const std::vector<std::string_view> last(lines.end() - 3, lines.end());
    EXPECT_EQ(first, (std::vector<std::string_view>{"('0101210000','PCS',0,5),",
                                                    "('0101291000','PCS',0,5),",
                                                    "('0101299000','PCS',0,5),"}));
    EXPECT_EQ(last, (std::vector<std::string_view>{"('9704000000','KGM',7,18),",
                                                   "('9705000000','KGM',7,18),",
                                                   "('9706000000','KGM',7,18)"}));
}

TEST_F(TarifaList, RatesRunFrom0To75With66Values) {
    const auto rates = countBy(&StagedRow::rate);
    EXPECT_EQ(rates.size(), 66u);
    for (const auto& [rate, rows] : rates) {
        // Both checks run over the 66 distinct rate texts, not over the rows; 750 tenths is 75.
        EXPECT_TRUE(isRateText(rate)) << rate;
        EXPECT_LE(rateTenths(rate), 750) << rate;
    }
    EXPECT_TRUE(rates.contains("75"));
    EXPECT_TRUE(rates.contains("0"));
}

TEST_F(TarifaList, FractionalRatesAreTheSevenKnownOnes) {
    std::map<std::string_view, int> fractional;
    for (const auto& [rate, rows] : countBy(&StagedRow::rate)) {
        // Only the rates that contain a point are counted. The map's text order explains the
        // expected order "12.5", "17.5", "2.1".
        if (rate.find('.') != std::string_view::npos) fractional[rate] = rows;
    }
    std::vector<std::string_view> values;
    int total = 0;
    for (const auto& [rate, rows] : fractional) {
        values.push_back(rate);
        total += rows;
    }
    EXPECT_EQ(values, (std::vector<std::string_view>{"12.5", "17.5", "2.1", "2.5", "3.7", "5.5", "6.5"}));
    EXPECT_EQ(total, 611);
}

TEST_F(TarifaList, CommonestRatesAre0_15_5_10) {
    std::vector<std::pair<int, std::string_view>> byFrequency;
    for (const auto& [rate, rows] : countBy(&StagedRow::rate)) byFrequency.emplace_back(rows, rate);
    // Reverse iterators sort the (count, rate) pairs in descending order, so rates with equal
    // counts follow their text in descending order.
    std::sort(byFrequency.rbegin(), byFrequency.rend());
    const std::vector<std::pair<int, std::string_view>> commonest(byFrequency.begin(), byFrequency.begin() + 4);
    EXPECT_EQ(commonest, (std::vector<std::pair<int, std::string_view>>{
                             {3'945, "0"}, {1'121, "15"}, {1'085, "5"}, {778, "10"}}));
    // The fifth rate must be strictly rarer than the fourth; otherwise a tie would make the top
    // four depend on how the rate texts sort.
    EXPECT_LT(byFrequency[4].first, 778) << "rate " << byFrequency[4].second;
}

TEST_F(TarifaList, VatIs18Or5) {
    // 7,624 + 2,211 = 9,835, so no row has any other VAT value.
    EXPECT_EQ(countBy(&StagedRow::vat),
              (std::map<std::string_view, int>{{"18", 7'624}, {"5", 2'211}}));
}

struct UnitCount {
    std::string_view unit;
    int rows;
};

// gtest prints a UnitCount parameter through this in failure messages.
void PrintTo(const UnitCount& unitCount, std::ostream* out) {
    *out << unitCount.unit << " on " << unitCount.rows << " rows";
}

// The 28 counts add up to 9,835, the full row count, and KGM and PCS alone cover 8,780 rows.
constexpr UnitCount kUnitCounts[] = {
    {"KGM", 7'117}, {"PCS", 1'663}, {"MTK", 432}, {"LTR", 160}, {"MTQ", 149}, {"PRS", 104},
    {"GFI", 7},     {"LPA", 59},    {"GRM", 51},  {"KSD", 17},  {"MTR", 13},  {"KNI", 12},
    {"MIL", 9},     {"KOH", 1},     {"KDW", 5},   {"KPP", 5},   {"KPO", 5},   {"CTM", 5},
    {"NCL", 5},     {"KUR", 4},     {"KHY", 1},   {"CCT", 3},   {"TJO", 2},   {"CEN", 2},
    {"EAB", 1},     {"MWH", 1},     {"KSH", 1},   {"KMA", 1},
};

class TarifaUnits : public ::testing::TestWithParam<UnitCount> {};

TEST_P(TarifaUnits, UnitHasItsNumberOfRows) {
    const auto units = countBy(&StagedRow::unit);
    const auto found = units.find(GetParam().unit);
    // A unit missing from the list counts as 0, so it fails with its expected count and is never
    // looked up at end().
    EXPECT_EQ(found == units.end() ? 0 : found->second, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(Units, TarifaUnits, ::testing::ValuesIn(kUnitCounts),
                         [](const auto& unitCase) { return std::string(unitCase.param.unit); });

TEST(TarifaUnitSet, HasNoUnitBeyondThe28) {
    // The per-unit cases cannot see a unit that is not in the table, but the count of distinct
    // units can.
    EXPECT_EQ(countBy(&StagedRow::unit).size(), std::size(kUnitCounts));
}

}  // namespace
}  // namespace tariffupdate::test
