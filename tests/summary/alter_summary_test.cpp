// What alter's summary makes of each column after a run, also a failed one: changed
// only where a definition read back differs, and a column its run did not reach
// marked as not altered rather than as already done.
#include <gtest/gtest.h>

#include <ostream>

#include "alter/AlterSummary.h"

namespace {

const char* const kOld = "varchar(10) CHARACTER SET latin1 NOT NULL DEFAULT ''";
const char* const kNew = "varchar(30) CHARACTER SET cp1251 NULL DEFAULT '0'";

struct ColumnCase {
    const char* name;
    const char* before;
    const char* after;  // "" : not read back
    bool altered;       // its statement went through
    bool changed;
    const char* line;   // the column's line in the text summary
};

void PrintTo(const ColumnCase& value, std::ostream* out) { *out << value.name; }

const ColumnCase kCases[] = {
    {"AlteredAndReadBack", kOld, kNew, true, true, "sbroj.Sbr: %old -> %new"},
    {"AlreadyAsPlanned", kNew, kNew, true, false, "sbroj.Sbr: already had %new"},
    {"NotReachedReadBack", kOld, kOld, false, false, "sbroj.Sbr: %old (not altered)"},
    {"AlteredNotReadBack", kOld, "", true, true, "sbroj.Sbr: %old (altered; its definition could not be read back)"},
    {"NotReachedNotReadBack", kOld, "", false, false, "sbroj.Sbr: %old (not altered)"},
};

std::string expand(std::string text) {
    for (const auto& [mark, value] : {std::pair{"%old", kOld}, std::pair{"%new", kNew}}) {
        if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, 4, value);
    }
    return text;
}

class AlterColumns : public testing::TestWithParam<ColumnCase> {};

TEST_P(AlterColumns, ChangedOnlyWhereTheDefinitionChangedAndEachColumnAsItIs) {
    const ColumnCase& c = GetParam();
    alter::AlterSummary summary;
    summary.Begin("gbaza");
    alter::ColumnReport& report = summary.Column("sbroj", "Sbr");
    report.before = c.before;
    report.planned = kNew;
    report.after = c.after;
    report.altered = c.altered;
    summary.Fail("Table 'gbaza.profakturi' doesn't exist");
    EXPECT_EQ(summary.Changed(), c.changed);
    EXPECT_NE(alter::summaryText(summary).find("  " + expand(c.line) + "\n"), std::string::npos)
        << alter::summaryText(summary);
}

INSTANTIATE_TEST_SUITE_P(Columns, AlterColumns, testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// An undo tells each copy once, as it stands at the end: given back, or still to
// give back where a failure stopped it.
TEST(AlterCopies, AnUndoTellsEachCopyOnceAsItEnded) {
    alter::AlterSummary summary(false, true);
    summary.Begin("gbaza");
    for (const char* table : {"korisnik", "sbroj"}) {
        summary.Copy({table, std::string(table) + "_before_alter", alter::CopyOutcome::ToRestore});
    }
    summary.Copy({"korisnik", "korisnik_before_alter", alter::CopyOutcome::Restored});
    summary.Fail("Lost connection to MySQL server during query");
    const std::string text = alter::summaryText(summary);
    EXPECT_EQ(occurrences(text, "  copy: korisnik:"), 1u) << text;
    EXPECT_EQ(occurrences(text, "korisnik: its columns got back"), 1u) << text;
    EXPECT_EQ(occurrences(text, "sbroj: its columns to get back"), 1u) << text;
    EXPECT_EQ(occurrences(alter::summaryJson(summary), "\"korisnik\""), 1u) << alter::summaryJson(summary);
    EXPECT_EQ(occurrences(alter::summaryLogLines(summary).at(0).text, "copy: korisnik:"), 1u);
}

}  // namespace
