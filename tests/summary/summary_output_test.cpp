// The summary as the administrator reads it, as JSON, and as system log lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tariffupdate/SummaryReport.h"
#include "tests/summary/summary_steps.h"

namespace {

using nlohmann::json;
using tariffupdate::Finding;
using tariffupdate::Step;
using tariffupdate::UpdateSummary;
using summary_test::checkedOnly;
using summary_test::mergeOneRow;

// baza updated with one of each count, baza1 failed in its merge with a server
// message in Windows-1251 that holds a quote, a backslash and a line break.
UpdateSummary updatedAndFailed() {
    // Builds one summary for two databases. Each Begin opens a database and Finish or Fail closes
    // it, so the calls in between belong to the last one begun.
    UpdateSummary summary;
    summary.Begin("baza");
    summary.Found(Finding::NeedsUpdate);
    // The character set and its reason appear as character_set and character_set_why; baza1 never
    // calls this, so its fields are null.
    summary.TextCharset("cp1251", "chosen for tarifi.opis in utf8mb4");
    // Steps are reached in the order a run takes them; the last one reached is what a failure's
    // stopped_at names.
    for (Step step : {Step::CreateStaging, Step::LoadList, Step::Extend, Step::Keep2019, Step::CountRows, Step::Merge}) {
        summary.Reached(step);
    }
    // These calls produce what the JSON test expects for baza: columns_added 3, codes_updated 1,
    // the rows_new counts 1 each, codes_added 1 and rows_not_in_list 2.
    summary.ColumnsAdded({"y2020", "cs2019", "em2019"});
    summary.RowsBeforeMerge(3);
    summary.MergeStarts(2);
    mergeOneRow(summary, "0101291000", {"stapka", "em", "ddv", "y2020"});
    // A code with 0 rows in tarifi is then added with one row and counted as merged.
    summary.CodeLookedUp("0101210000", 0);
    summary.CodeAdded(1);
    summary.CodeMerged();
    // Reaching DropStaging and reporting StagingDropped sets staging_dropped. Finish closes baza
    // as "updated".
    summary.Reached(Step::DropStaging);
    summary.StagingDropped();
    summary.Finish();

    summary.Begin("baza1");
    summary.Found(Finding::Unfinished);
    summary.Reached(Step::Merge);
    // One code merged out of 9835, then the failure, gives stopped_at "code 2 of 9835": the code
    // being merged when it stopped is the one after the merged one.
    summary.MergeStarts(9835);
    summary.CodeLookedUp("0101291000", 1);
    summary.CodeMerged();
    // "Табела 'x\"y\\z'\r\nкрај"
    summary.Fail("\xD2\xE0\xE1\xE5\xEB\xE0 'x\"y\\z'\r\n\xEA\xF0\xE0\xBC");
    return summary;
}

// Both databases must hold every key and have equal sizes, so neither has a key the other lacks.
TEST(SummaryJson, IsOneObjectWithTheSameKeysForEveryDatabase) {
    const std::string text = tariffupdate::summaryJson(updatedAndFailed());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const json parsed = json::parse(text);  // throws on anything that is not valid JSON
    EXPECT_EQ(parsed["program"], "tariffupdate");
    EXPECT_EQ(parsed["ok"], false);
    EXPECT_EQ(parsed["changed"], true);
    EXPECT_EQ(parsed["dry_run"], false);
    const json& databases = parsed["databases"];
    ASSERT_EQ(databases.size(), 2u);
    for (const char* key : {"name", "state", "codes_updated", "rows_updated", "rows_new_rate", "rows_new_unit",
                            "rows_new_vat", "codes_added", "rows_not_in_list", "columns_added", "staging_dropped",
                            "seconds", "stopped_at", "error", "remedy", "advice", "character_set",
                            "character_set_why", "undo", "run_record", "changed_since_update"}) {
        EXPECT_TRUE(databases[0].contains(key)) << key;
        EXPECT_TRUE(databases[1].contains(key)) << key;
    }
    EXPECT_EQ(databases[0].size(), databases[1].size());

    EXPECT_EQ(databases[0]["name"], "baza");
    EXPECT_EQ(databases[0]["state"], "updated");
    EXPECT_EQ(databases[0]["codes_updated"], 1);
    EXPECT_EQ(databases[0]["rows_updated"], 1);
    EXPECT_EQ(databases[0]["rows_new_rate"], 1);
    EXPECT_EQ(databases[0]["rows_new_unit"], 1);
    EXPECT_EQ(databases[0]["rows_new_vat"], 1);
    EXPECT_EQ(databases[0]["codes_added"], 1);
    EXPECT_EQ(databases[0]["rows_not_in_list"], 2);
    EXPECT_EQ(databases[0]["columns_added"], 3);
    EXPECT_EQ(databases[0]["staging_dropped"], true);
    // A finished database keeps the keys a failure would fill, with null values rather than
    // leaving them out.
    EXPECT_TRUE(databases[0]["error"].is_null());
    EXPECT_TRUE(databases[0]["stopped_at"].is_null());
    EXPECT_TRUE(databases[0]["seconds"].is_number());
    EXPECT_EQ(databases[0]["character_set"], "cp1251");
    EXPECT_EQ(databases[0]["character_set_why"], "chosen for tarifi.opis in utf8mb4");
    EXPECT_TRUE(databases[1]["character_set"].is_null());  // it stopped before the text check

    EXPECT_EQ(databases[1]["state"], "failed");
    EXPECT_EQ(databases[1]["error"], "Табела 'x\"y\\z'\r\nкрај");
    EXPECT_EQ(databases[1]["stopped_at"], "merging the 2020 list into tarifi (code 2 of 9835)");
}

// In a dry run, NeedsUpdate shows as "pending", and nothing changed still counts as ok.
TEST(SummaryJson, DryRunSaysSoAndChangesNothing) {
    UpdateSummary summary(true);
    checkedOnly(summary, "baza", Finding::NeedsUpdate);
    checkedOnly(summary, "baza1", Finding::Absent);
    const json parsed = json::parse(tariffupdate::summaryJson(summary));
    EXPECT_EQ(parsed["dry_run"], true);
    EXPECT_EQ(parsed["changed"], false);
    EXPECT_EQ(parsed["ok"], true);
    EXPECT_EQ(parsed["databases"][0]["state"], "pending");
    EXPECT_EQ(parsed["databases"][1]["state"], "absent");
}

// Counts the run did not measure are null: a database with nothing to do, and the
// rows not in the list when the walk of the list stopped before its end.
TEST(SummaryJson, CountsNotMeasuredAreNull) {
    const char* const counts[] = {"codes_updated", "rows_updated", "rows_new_rate", "rows_new_unit",
                                  "rows_new_vat",  "codes_added",  "rows_not_in_list", "columns_added"};
    UpdateSummary checked;
    checkedOnly(checked, "baza", Finding::UpToDate);
    checkedOnly(checked, "baza1", Finding::Absent);
    const json upToDate = json::parse(tariffupdate::summaryJson(checked));
    for (const json& database : upToDate["databases"]) {
        // at() throws on a missing key, so this checks that each key is present as well as null.
        for (const char* key : counts) EXPECT_TRUE(database.at(key).is_null()) << database["name"] << " " << key;
    }

    const json parsed = json::parse(tariffupdate::summaryJson(updatedAndFailed()));
    for (const char* key : counts) EXPECT_TRUE(parsed["databases"][0].at(key).is_number()) << key;
    // baza1 counted codes during its merge, so that count stays a number. rows_not_in_list needs
    // the whole list walked, so it is null.
    EXPECT_TRUE(parsed["databases"][1]["codes_updated"].is_number());
    EXPECT_TRUE(parsed["databases"][1]["rows_not_in_list"].is_null()) << "the merge stopped at code 2 of 9835";
}

TEST(SummaryText, AFailureSaysWhereItStoppedAndThatANewStartFinishes) {
    const std::string text = tariffupdate::summaryText(updatedAndFailed());
    EXPECT_NE(text.find("baza: updated, "), std::string::npos) << text;
    EXPECT_NE(text.find("  codes updated: 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  rows updated: 1 (with a new rate 1, a new unit 1, a new VAT 1)\n"), std::string::npos);
    EXPECT_NE(text.find("  columns added: y2020, cs2019, em2019\n"), std::string::npos) << text;
    EXPECT_NE(text.find("baza1: failed, "), std::string::npos) << text;
    EXPECT_NE(text.find("  stopped while merging the 2020 list into tarifi (code 2 of 9835): Табела"),
              std::string::npos) << text;
    EXPECT_NE(text.find("a new start finishes the update"), std::string::npos) << text;
}

TEST(SummaryText, NamesWhatTheChecksFound) {
    UpdateSummary summary;
    checkedOnly(summary, "baza", Finding::UpToDate);
    checkedOnly(summary, "baza1", Finding::Absent);
    // The first 16 characters are exactly "baza: up-to-date", so the first database's line leads
    // the text.
    EXPECT_EQ(tariffupdate::summaryText(summary).substr(0, 16), "baza: up-to-date");
    EXPECT_NE(tariffupdate::summaryText(summary).find("no database baza1, or this account cannot see it"),
              std::string::npos);
}

// rfind(prefix, 0) == 0 is a starts-with test. The error flag is set only on the failed database's
// line.
TEST(SummaryLog, OneLinePerDatabaseWithItsResult) {
    const std::vector<rtl::SystemLogLine> lines = tariffupdate::summaryLogLines(updatedAndFailed());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_FALSE(lines[0].error);
    EXPECT_EQ(lines[0].text.rfind("baza: updated; codes updated: 1; rows updated: 1", 0), 0u) << lines[0].text;
    EXPECT_TRUE(lines[1].error);
    EXPECT_EQ(lines[1].text.rfind("baza1: failed; ", 0), 0u) << lines[1].text;
    EXPECT_EQ(lines[1].text.find('\n'), std::string::npos) << "one line each";
}

// A dry run stopped at a check (a missing privilege) before its walk.
UpdateSummary dryRunStoppedAtACheck() {
    // Reached(Checks) comes before Found here, so the failure falls before any walk of the list
    // and nothing is counted.
    UpdateSummary summary(true);
    summary.Begin("baza");
    summary.Reached(Step::Checks);
    summary.Found(Finding::NeedsUpdate);
    summary.Fail("the account lacks ALTER on baza");
    return summary;
}

// What a run did not count, the text and the log say so, as the JSON says null;
// they never give a zero or "none" for it.
struct NotCounted {
    const char* name;
    UpdateSummary (*summary)();
    std::size_t database;
    std::vector<std::string> said;  // in the text and in the log line
    std::vector<std::string> nullInJson;
};

// "codes updated: 0" stands beside the not-counted phrase to show that a measured count stays a
// number next to one that was not measured.
const NotCounted kNotCounted[] = {
    {"MergeStoppedMidway", updatedAndFailed, 1,
     {"rows of tarifi not in the 2020 list (left alone): not counted (the merge did not reach the list's end)",
      "codes updated: 0"},
     {"rows_not_in_list"}},
    {"DryRunStoppedAtACheck", dryRunStoppedAtACheck, 0,
     {"codes to update: not counted", "rows to update: not counted", "codes to add: not counted",
      "rows of tarifi not in the 2020 list (left alone): not counted", "columns to add: not known"},
     {"codes_updated", "rows_updated", "codes_added", "rows_not_in_list", "columns_added"}},
};

TEST(SummaryOutputs, SayNotCountedWhereTheRunCountedNothing) {
    for (const NotCounted& outcome : kNotCounted) {
        SCOPED_TRACE(outcome.name);
        const UpdateSummary summary = outcome.summary();
        const std::string text = tariffupdate::summaryText(summary);
        const std::string logged = tariffupdate::summaryLogLines(summary).at(outcome.database).text;
        for (const std::string& said : outcome.said) {
            EXPECT_NE(text.find("\n  " + said), std::string::npos) << text;
            EXPECT_NE(logged.find("; " + said), std::string::npos) << logged;
        }
        // These are the wordings a zero or an empty list would give; none may stand in for "not
        // counted" or "not known".
        for (const char* wrong : {"(left alone): 0", "to update: 0", "columns to add: none"}) {
            EXPECT_EQ(text.find(wrong), std::string::npos) << text;
        }
        const json parsed = json::parse(tariffupdate::summaryJson(summary));
        for (const std::string& key : outcome.nullInJson) {
            EXPECT_TRUE(parsed["databases"][outcome.database].at(key).is_null()) << key;
        }
    }
}

// A server message with ESC sequences, BEL, DEL and line breaks: the summary and
// the log show its control characters escaped, the JSON keeps it exactly.
TEST(SummaryOutputs, ShowAHostileServerMessagesControlCharactersEscaped) {
    // Holds terminal escape sequences, BEL, DEL, CR and LF.
    const std::string hostile = "Table '\x1b]0;owned\x07\x1b[2J' \x7f\r\nx";
    UpdateSummary summary;
    summary.Begin("baza");
    summary.Found(Finding::NeedsUpdate);
    summary.Reached(Step::Merge);
    summary.Fail(hostile);
    const std::string text = tariffupdate::summaryText(summary);
    // Controls show as lowercase \xNN. CR and LF become one space: "' \x7f\r\nx" reads "' \\x7f
    // x", and the final newline only ends the summary line.
    EXPECT_NE(text.find("Table '\\x1b]0;owned\\x07\\x1b[2J' \\x7f x\n"), std::string::npos) << text;
    // Bytes from 0x80 up pass this check, so UTF-8 text is kept; only controls and DEL are
    // rejected.
    for (const char c : text) EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)) << text;
    const std::vector<rtl::SystemLogLine> lines = tariffupdate::summaryLogLines(summary);
    ASSERT_EQ(lines.size(), 1u);
    // Unlike the text, a log line may not hold even a newline.
    for (const char c : lines[0].text) {
        EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) << lines[0].text;
    }
    const json parsed = json::parse(tariffupdate::summaryJson(summary));
    EXPECT_EQ(parsed["databases"][0]["error"], hostile);
}

// An undo that stopped before it changed anything, and one that stopped mid-way:
// each says it failed and what became of tarifi, never that anything was put back.
TEST(SummaryOutputs, AFailedUndoSaysWhatBecameOfTarifi) {
    // Without midway, the undo stops while locking. With midway, it gives back rows first and
    // stops while dropping columns.
    for (const bool midway : {false, true}) {
        UpdateSummary summary(false, true);
        summary.Begin("baza");
        summary.Found(Finding::UpdateToUndo);
        summary.Copy(tariffupdate::CopyOutcome::Compared, "tarifi_before_2020");
        summary.Reached(midway ? Step::UndoRows : Step::UndoLock);
        if (midway) {
            summary.UndoRows(5, 1, 0, {});  // what its row pass did, as the answers said
            summary.Reached(Step::DropColumns);
        }
        summary.Fail("Lock wait timeout exceeded");
        const std::string text = tariffupdate::summaryText(summary);
        const std::string jsonText = tariffupdate::summaryJson(summary);
        EXPECT_EQ(text.find("put back"), std::string::npos) << text;
        EXPECT_EQ(jsonText.find("put-back"), std::string::npos) << jsonText;
        EXPECT_EQ(jsonText.find("put back"), std::string::npos) << jsonText;
        EXPECT_NE(text.find(midway ? "the undo failed mid-way: the rows it gave back stay given back"
                                   : "the undo failed and changed nothing in baza: no row of tarifi was given back"),
                  std::string::npos) << text;
        EXPECT_NE(text.find(midway ? "stopped while dropping the 2020 columns of tarifi"
                                   : "stopped while locking tarifi for the undo"),
                  std::string::npos) << text;
        // changed is true only when the undo got as far as giving rows back.
        EXPECT_EQ(json::parse(jsonText)["changed"], midway);
    }
}

// A finished update: what the application changed since is told, and counts as no change.
TEST(SummaryOutputs, AFinishedUpdateTellsWhatTheApplicationChangedSince) {
    UpdateSummary summary;
    summary.Begin("baza");
    // The run record's state, run name, start and end appear in the text and as the JSON
    // run_record object.
    summary.RunRecordFound("finished", "run-1", "2026-12-13 10:00:00", "2026-12-13 10:00:05");
    summary.Found(Finding::Finished);
    // One list code without a row and seven rows at another rate are told. The text lists only the
    // first five codes of those rows, after "first:".
    summary.ChangedSince(1, {"0907000010"}, 7, {"0101291000", "0101299000", "0102101000", "0201100000", "0201200000"});
    summary.Reached(Step::DropStaging);
    summary.Finish();
    const std::string text = tariffupdate::summaryText(summary);
    EXPECT_EQ(text.rfind("baza: up-to-date", 0), 0u) << text;
    EXPECT_NE(text.find("run record: finished (run run-1, started 2026-12-13 10:00:00, ended 2026-12-13 10:00:05)"),
              std::string::npos) << text;
    EXPECT_NE(text.find("1 codes of the 2020 list without a row with y2020 = 1 (0907000010), 7 rows with y2020 = 1 at "
                        "a rate other than the list's (first: 0101291000, 0101299000, 0102101000, 0201100000, "
                        "0201200000)"),
              std::string::npos) << text;
    const json parsed = json::parse(tariffupdate::summaryJson(summary));
    // Changes the application made since the update count as no change by this run.
    EXPECT_EQ(parsed["changed"], false);
    EXPECT_EQ(parsed["databases"][0]["changed_since_update"]["rows_other_rate"], 7);
    EXPECT_EQ(parsed["databases"][0]["run_record"]["ended"], "2026-12-13 10:00:05");
}

}  // namespace
