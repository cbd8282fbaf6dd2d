// The progress of the merge on a terminal: the bar's maximum is the number of staged
// rows, it starts at 0 and moves forward up to full. The line is redrawn when its
// text changes, at most every 100 ms while only the bar moves, and the full bar is
// always shown: a few hundred redraws for a run of a few seconds, not one per code.
// The undo names its database and counts its rows on the bar.
#include <gtest/gtest.h>

#include <ostream>
#include <regex>

#include "rtl/cp1251.h"
#include "tests/support/program_run.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

struct BarState {
    long position;
    long max;
};

// Every state the terminal line showed, in order: "... <position>/<max>" + clear to end.
std::vector<BarState> barStates(const std::string& terminal) {
    static const std::regex state(R"((\d+)/(\d+)\x1b\[K)");
    std::vector<BarState> states;
    for (auto it = std::sregex_iterator(terminal.begin(), terminal.end(), state); it != std::sregex_iterator(); ++it) {
        states.push_back({std::stol((*it)[1]), std::stol((*it)[2])});
    }
    return states;
}

// Whether baza1 exists (already updated, so only baza is merged), and the marker the
// window shows for it.
struct SecondaryCase {
    bool secondaryExists;
    const char* marker;
};

// Names the case in test listings instead of its bytes.
void PrintTo(const SecondaryCase& value, std::ostream* out) { *out << "marker " << value.marker; }

// A run with its progress line drawn on a terminal, standard input left open.
testing_support::ProgramRun runOnTerminal(const testing_support::ServerAddress& server,
                                          const std::vector<std::string>& arguments) {
    testing_support::RunOptions options;
    options.program = testing_support::builtProgram("tariffupdate");
    options.arguments = {testing_support::serverSettingsArgument(server)};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.environmentFrom(testing_support::consoleEnvironment());
    options.stdinStaysOpen = true;
    options.stderrIsTerminal = true;
    options.limit = std::chrono::seconds(300);
    return testing_support::runProgram(options);
}

class Progress : public TariffupdateTest, public ::testing::WithParamInterface<SecondaryCase> {};

TEST_P(Progress, MergeShowsTheBarFromZeroToFullAtMostTenTimesASecond) {
    constexpr long kStaged = 9835;
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(300));
    if (GetParam().secondaryExists) {
        createDatabaseWithTarifi(sql_, "baza1", KeyLayout::PrimaryKey, storyRows());
        applyReferenceUpdate(sql_, "baza1");
    }
    const testing_support::ProgramRun run = runOnTerminal(server_, {});
    ASSERT_EQ(run.exitCode, 0) << run.terminal.substr(0, 2000);

    const std::vector<BarState> states = barStates(run.terminal);
    // Positions shown with the merge's maximum. The first may be the start mark the
    // bar had when it got that maximum, before the merge set it to 0; from then on it
    // only moves forward, and ends full.
    std::vector<long> merge;
    for (const BarState& shown : states) {
        EXPECT_LE(shown.position, shown.max);
        if (shown.max == kStaged) merge.push_back(shown.position);
    }
    ASSERT_GE(merge.size(), 2u);
    EXPECT_LE(merge.front(), 10);  // the start mark
    EXPECT_EQ(merge.back(), kStaged);
    for (std::size_t i = 2; i < merge.size(); ++i) ASSERT_LT(merge[i - 1], merge[i]) << "shown in order, once each";
    // At most ten a second: a merge would have to last four minutes to reach this.
    EXPECT_LT(merge.size(), static_cast<std::size_t>(kStaged / 4));
    // The last line: caption, the database, the marker for baza1, the full bar.
    const std::string lastLine = rtl::cp1251ToUtf8("\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0 \xD2\xC0\xD0\xC8\xD4\xC0 2020") +
                                 "  baza  " + GetParam().marker + "  9835/9835\x1b[K";
    EXPECT_NE(run.terminal.find(lastLine), std::string::npos);
}

// The undo says which database it is at and counts the rows it writes back or
// removes on the bar, up to full: the window never shows its labels' names then.
TEST_F(TariffupdateTest, UndoShowsItsDatabaseAndItsRowsOnTheBar) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, fixtureRows(300));
    const testing_support::ProgramRun update = runTariffupdate();
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;

    const testing_support::ProgramRun run = runOnTerminal(server_, {"--undo"});
    ASSERT_EQ(run.exitCode, 0) << run.terminal.substr(0, 2000);
    EXPECT_NE(run.out.find("baza: undone"), std::string::npos) << run.out;

    EXPECT_NE(run.terminal.find("  undo: baza"), std::string::npos) << run.terminal.substr(0, 2000);
    EXPECT_EQ(run.terminal.find("Label1"), std::string::npos) << run.terminal.substr(0, 2000);
    // The rows taken back: every listed code's rows written back, the added codes' removed.
    const std::vector<BarState> states = barStates(run.terminal);
    ASSERT_FALSE(states.empty()) << run.terminal.substr(0, 2000);
    const BarState last = states.back();
    EXPECT_GT(last.max, 100) << "a row written back or removed is a step";
    EXPECT_EQ(last.position, last.max);
}

INSTANTIATE_TEST_SUITE_P(Secondary, Progress,
                         ::testing::Values(SecondaryCase{false, "1"}, SecondaryCase{true, "2"}),
                         [](const auto& testCase) {
                             return std::string(testCase.param.secondaryExists ? "WithBaza1" : "WithoutBaza1");
                         });

}  // namespace
}  // namespace tariffupdate_test
