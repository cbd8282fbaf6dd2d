// What the recorder makes of a run: the state of each database, whether anything
// was changed, and the counts from the write-backs and inserts it was told about.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>

#include "tariffupdate/SummaryReport.h"
#include "tariffupdate/UpdateSummary.h"
#include "tests/summary/summary_steps.h"

namespace {

using tariffupdate::DatabaseState;
using tariffupdate::Finding;
using tariffupdate::Step;
using tariffupdate::UpdateSummary;
using summary_test::checkedOnly;
using summary_test::mergeOneRow;

// The steps of a real update of one database, as the run reports them.
void updateSteps(UpdateSummary& summary, Step until) {
    // Reports the update's eight steps in run order, stopping after `until` inclusive: with
    // Step::CreateStaging it reports ClearStaging and CreateStaging only, and a step not in the
    // list reports all eight.
    for (Step step : {Step::ClearStaging, Step::CreateStaging, Step::LoadList, Step::Extend, Step::Keep2019,
                      Step::CountRows, Step::Merge, Step::DropStaging}) {
        summary.Reached(step);
        if (step == until) return;
    }
}

// One parameterised case: `steps` runs after Begin("baza") on an UpdateSummary built with
// `dryRun`, and `state`, `ok` and `changed` are what stateOf, Ok and Changed must then give.
struct ScriptedRun {
    const char* name;
    bool dryRun;
    std::function<void(UpdateSummary&)> steps;
    DatabaseState state;
    bool ok;
    bool changed;
};

// Lets googletest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const ScriptedRun& run, std::ostream* out) { *out << run.name; }

// Each entry's calls follow what a run reports for that outcome; the name doubles as the test
// name, so it must stay unique and made of letters, digits and underscores.
const ScriptedRun kRuns[] = {
    {"Updated", false, [](UpdateSummary& s) {
         s.Found(Finding::NeedsUpdate);
         updateSteps(s, Step::DropStaging);
         s.StagingDropped();
         s.Finish();
     }, DatabaseState::Updated, true, true},
    {"Resumed", false, [](UpdateSummary& s) {
         s.Found(Finding::Unfinished);
         updateSteps(s, Step::DropStaging);
         s.Finish();
     }, DatabaseState::Resumed, true, true},
    {"UpToDate", false, [](UpdateSummary& s) {
         s.Found(Finding::UpToDate);
         s.Reached(Step::DropStaging);
         s.StagingDropped();  // "drop table if exists" of nothing
         s.Finish();
     }, DatabaseState::UpToDate, true, false},
    {"Absent", false, [](UpdateSummary& s) { s.Found(Finding::Absent); s.Finish(); },
     DatabaseState::Absent, true, false},
    {"Pending", true, [](UpdateSummary& s) {
         s.Found(Finding::NeedsUpdate);
         s.Reached(Step::CountRows);
         s.Reached(Step::Merge);
         s.CodeLookedUp("0101210000", 1);
         s.RowWritten("0101210000", {"stapka", "y2020"}, 1);
         s.CodeAdded(1);
         s.StagingDropped();
         s.Finish();
     }, DatabaseState::Pending, true, false},
    {"Unfinished", true, [](UpdateSummary& s) { s.Found(Finding::Unfinished); s.Finish(); },
     DatabaseState::Unfinished, true, false},
    {"ResumedWithoutStaging", false, [](UpdateSummary& s) {
         s.ListCodesMerged(233, 9835);
         s.Found(Finding::Unmerged);
         updateSteps(s, Step::DropStaging);
         s.StagingDropped();
         s.Finish();
     }, DatabaseState::Resumed, true, true},
    {"UnfinishedWithoutStaging", true, [](UpdateSummary& s) {
         s.ListCodesMerged(233, 9835);
         s.Found(Finding::Unmerged);
         s.Finish();
     }, DatabaseState::Unfinished, true, false},
    {"WithoutTarifi", false, [](UpdateSummary& s) {
         s.Found(Finding::NoTarifi);
         s.Fail("The database baza1 has no table tarifi");
     }, DatabaseState::Failed, false, false},
    {"WithoutTarifiLeftoverStagingRemoved", false, [](UpdateSummary& s) {
         s.Found(Finding::NoTarifi);
         s.StagingDropped();
         s.Fail("The database baza1 has no table tarifi");
     }, DatabaseState::Failed, false, true},
    {"FailedAtLogin", false, [](UpdateSummary& s) { s.Fail("Can't connect"); },
     DatabaseState::Failed, false, false},
    {"FailedCreatingStaging", false, [](UpdateSummary& s) {
         s.Found(Finding::NeedsUpdate);
         updateSteps(s, Step::CreateStaging);
         s.Fail("CREATE command denied");
     }, DatabaseState::Failed, false, false},
    {"FailedAfterLoadingTheList", false, [](UpdateSummary& s) {
         s.Found(Finding::NeedsUpdate);
         updateSteps(s, Step::Extend);
         s.Fail("Duplicate column name 'y2020'");
     }, DatabaseState::Failed, false, true},
    {"FailedInTheMerge", false, [](UpdateSummary& s) {
         s.Found(Finding::Unfinished);
         updateSteps(s, Step::Merge);
         s.MergeStarts(2);
         s.CodeLookedUp("0101210000", 0);
         s.CodeAdded(1);
         s.CodeMerged();
         s.Fail("Lost connection to MySQL server during query");
     }, DatabaseState::Failed, false, true},
};

// Runs one copy of the test for each entry of kRuns.
class RunStates : public testing::TestWithParam<ScriptedRun> {};

TEST_P(RunStates, StateOkAndChangedFollowWhatTheRunReached) {
    const ScriptedRun& run = GetParam();
    UpdateSummary summary(run.dryRun);
    summary.Begin("baza");
    run.steps(summary);
    // Exactly one database, the one begun as "baza", must have been recorded.
    ASSERT_EQ(summary.Databases().size(), 1u);
    EXPECT_EQ(tariffupdate::stateOf(summary.Databases()[0], run.dryRun), run.state);
    EXPECT_EQ(summary.Ok(), run.ok);
    EXPECT_EQ(summary.Changed(), run.changed);
}

// The last argument names each instance after its entry, e.g.
// Runs/RunStates.StateOkAndChangedFollowWhatTheRunReached/Updated.
INSTANTIATE_TEST_SUITE_P(Runs, RunStates, testing::ValuesIn(kRuns),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// baza found needing the update, its run come as far as the merge of the codes
// into tarifi's rows.
UpdateSummary mergingBaza(std::uint64_t rowsBefore, std::uint64_t codes) {
    // Built without a dry-run argument, unlike the scripted runs.
    UpdateSummary summary;
    summary.Begin("baza");
    summary.Found(Finding::NeedsUpdate);
    updateSteps(summary, Step::Merge);
    // The rows counted before the merge and the codes to merge: the basis for rowsNotInList and
    // the "number n of m" in a stop message.
    summary.RowsBeforeMerge(rowsBefore);
    summary.MergeStarts(codes);
    return summary;
}

// Expected counts: codesUpdated 2 (0101291000 and 0101299000), rowsUpdated 2 (the empty write-back
// doesn't count), codesAdded 1, and rowsNotInList 10 − (2 + 1 + 1 + 0) = 6.
TEST(UpdateSummary, CountsComeFromTheWriteBacksAndInsertsReported) {
    UpdateSummary summary = mergingBaza(10, 4);
    // Two rows of one code, one with a new rate and unit, one already as the list says.
    summary.CodeLookedUp("0101291000", 2);
    summary.RowWritten("0101291000", {"stapka", "em", "y2020", "vazido"}, 1);
    // A write-back with no columns and a count of 0 must add nothing to rowsUpdated or the
    // per-column counts.
    summary.RowWritten("0101291000", {}, 0);  // nothing changed: nothing sent
    summary.CodeMerged();
    mergeOneRow(summary, "0101299000", {"ddv", "y2020"});  // one row taking a new VAT
    // A row that already has every 2020 value: no write-back, the code is not updated.
    summary.CodeLookedUp("0907000010", 1);
    summary.CodeMerged();
    // A new code.
    summary.CodeLookedUp("0101210000", 0);
    summary.CodeAdded(1);
    summary.CodeMerged();
    summary.Finish();

    const tariffupdate::DatabaseSummary& db = summary.Databases().at(0);
    EXPECT_EQ(db.codesUpdated, 2u);
    EXPECT_EQ(db.rowsUpdated, 2u);
    EXPECT_EQ(db.rowsNewRate, 1u);
    EXPECT_EQ(db.rowsNewUnit, 1u);
    EXPECT_EQ(db.rowsNewVat, 1u);
    EXPECT_EQ(db.codesAdded, 1u);
    EXPECT_EQ(db.rowsNotInList, 6u) << "10 rows before, 4 found by the lookups";
}

// Only 1 of 3 codes is merged before Fail, so rowsNotInList must stay 0 rather than 10 − 1 = 9,
// while codesMerged still shows the 1.
TEST(UpdateSummary, RowsNotInTheListStayUnknownWhenTheMergeStoppedEarly) {
    UpdateSummary summary = mergingBaza(10, 3);
    mergeOneRow(summary, "0101291000", {"y2020"});
    summary.Fail("Lost connection to MySQL server during query");
    EXPECT_EQ(summary.Databases().at(0).rowsNotInList, 0u);
    EXPECT_EQ(summary.Databases().at(0).codesMerged, 1u);
}

// The second database's counts start from zero and don't leak into the first database's entry.
TEST(UpdateSummary, EachDatabaseKeepsItsOwnCounts) {
    UpdateSummary summary;
    checkedOnly(summary, "baza", Finding::UpToDate);
    summary.Begin("baza1");
    summary.Found(Finding::NeedsUpdate);
    updateSteps(summary, Step::Merge);
    summary.MergeStarts(1);
    mergeOneRow(summary, "0101291000", {"stapka", "y2020"});
    summary.Finish();
    ASSERT_EQ(summary.Databases().size(), 2u);
    EXPECT_EQ(summary.Databases()[0].rowsUpdated, 0u);
    EXPECT_EQ(summary.Databases()[1].rowsUpdated, 1u);
    EXPECT_EQ(summary.Databases()[1].rowsNewRate, 1u);
}

// Under the pipelined merge several statements are on their way when one fails: the
// summary names the first failing statement's code and position, not the codes
// answered after it.
TEST(MergeStop, TheFirstFailingStatementsCodeAndPositionAreKept) {
    UpdateSummary summary;
    summary.Begin("baza");
    summary.Found(Finding::NeedsUpdate);
    updateSteps(summary, Step::Merge);
    summary.MergeStarts(9835);
    // 2999 codes answered, so the first failing statement is number 3000.
    for (int i = 0; i < 2999; ++i) summary.CodeMerged();
    summary.MergeStoppedAt("0101299000", 3000);
    // A later failure must not overwrite the first one's code and position.
    summary.MergeStoppedAt("0101300000", 3001);  // answered after the failure
    // Codes answered after the failure still arrive before Fail.
    for (int i = 0; i < 8; ++i) summary.CodeMerged();
    summary.Fail("refused");
    EXPECT_EQ(tariffupdate::stoppedAt(summary.Databases()[0]),
              "merging the 2020 list into tarifi (code 0101299000, number 3000 of 9835)");
}

}  // namespace
