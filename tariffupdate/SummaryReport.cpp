/*
 * Turns an UpdateSummary into tariffupdate's three run reports: a text block per database, a JSON
 * object per database inside the shared run head, and one system log line per database. All three
 * draw on the same helpers, so a database reads alike in each. Those helpers cover what was found,
 * the copy, the run record, changes since the update, undo counts, merge counts, the failure and
 * its advice. Text is converted from Windows-1251 where it carries server or table text, and
 * reportRun sends text or JSON to standard output while the log always gets the per-database
 * lines.
 */
#include "tariffupdate/SummaryReport.h"

#include <cstdio>

#include "rtl/cp1251.h"
#include "rtl/json_text.h"
#include "rtl/run_report.h"
#include "tariffupdate/ForecastText.h"

namespace tariffupdate {
namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text.append(text.empty() ? "" : ", ").append(name);
    return text;
}

// Codes still without a merged row are listCodes less listCodesMerged, where an unknown merged
// count counts as 0 and the result never goes below 0: with 120 codes and 100 merged it gives "20
// of the 120 codes".
std::string unmergedText(const DatabaseSummary& db) {
    const std::uint64_t merged = db.listCodesMerged.value_or(0);
    return number(db.listCodes > merged ? db.listCodes - merged : 0) + " of the " + number(db.listCodes) + " codes";
}

// An unset finding means the run stopped before its checks answered; the return after the switch
// covers a value outside the enum.
std::string foundText(const DatabaseSummary& db) {
    if (!db.found) return "not known: the run stopped before the checks answered";
    switch (*db.found) {
    case Finding::Absent: return "no database " + db.name + ", or this account cannot see it";
    case Finding::UpToDate:
        return "tarifi is up to date (every code of the 2020 list has a row with y2020 = 1, no update is "
               "unfinished)";
    case Finding::NeedsUpdate: return "tarifi needs the 2020 update";
    case Finding::Unfinished: return "an update that stopped mid-way, to finish (the staging table tarifa2020 is left)";
    case Finding::Unmerged:
        return "an update that stopped mid-way, to finish: " + unmergedText(db) +
               " of the 2020 list have no row with y2020 = 1, and the staging table tarifa2020 is gone (it is made "
               "again)";
    case Finding::NoTarifi: return "no table tarifi in " + db.name;
    case Finding::UpdateToUndo:
        return "the 2020 update in tarifi, and the copy " + db.copyTable + " of tarifi as it was before it";
    case Finding::NothingToUndo: return "nothing to undo";
    case Finding::Finished: return "the 2020 update of tarifi finished: it is never merged again";
    case Finding::Unrecorded:
        return "tarifi has the 2020 columns and " + unmergedText(db) +
               " of the 2020 list have no row with y2020 = 1, and neither a staging table nor a run record says "
               "whether an update stopped there or the application changed a finished one since";
    case Finding::UndoUnfinished: return "an undo of the 2020 update that stopped mid-way";
    case Finding::Damaged:
        return "an update that stopped mid-way, to finish once tarifi is repaired: CHECK TABLE finds " + db.name +
               ".tarifi damaged";
    }
    return "";
}

// What the summary says of the copy of tarifi; empty when there is nothing to say.
std::string copyText(const DatabaseSummary& db, bool dryRun) {
    const std::string& copy = db.copyTable;
    // Outcomes worded alike for both programs come from live::sharedCopyText, and the switch below
    // words tariffupdate's own only when that returns empty.
    if (std::string shared = live::sharedCopyText(db.copy, "tarifi", copy, "update", "tariffupdate"); !shared.empty()) {
        return shared;
    }
    switch (db.copy) {
    case CopyOutcome::None:
        // With no copy, only a run that found nothing to undo mentions it.
        return db.found == Finding::NothingToUndo ? "no copy " + copy + " of ours (none was kept, or it was dropped)"
                                                  : "";
    case CopyOutcome::Kept: return "tarifi as it was before the update kept in " + copy + " (made before the update began)";
    case CopyOutcome::Missing: return "no copy of tarifi: the update had begun without one";
    case CopyOutcome::Compared:
        // The verb follows the run: "says" in a dry run, "said" after a real one.
        return copy + (dryRun ? " says" : " said") + " what the update changed; it stays (drop it once the undo is "
                                                      "checked)";
    default: return "";  // told alike above, or nothing of tariffupdate's
    }
}

// Puts the listed codes in brackets after a count, marked "first:" when the count exceeds the
// list: 12 codes with 5 listed gives " (first: a, b, c, d, e)". Nothing is written when no codes
// are listed.
std::string firstOf(const std::vector<std::string>& codes, std::uint64_t count) {
    if (codes.empty()) return "";
    return std::string(count > codes.size() ? " (first: " : " (") + joined(codes) + ")";
}

// Empty without a record state; the end time is added only when set.
std::string recordText(const DatabaseSummary& db) {
    if (db.recordState.empty()) return "";
    std::string text = db.recordState + " (run " + db.recordRun + ", started " + db.recordStarted;
    if (!db.recordEnded.empty()) text.append(", ended ").append(db.recordEnded);
    return text + ")";
}

// What the application changed since a finished update, which a start leaves as it is.
std::string sinceText(const DatabaseSummary& db) {
    // Nothing is said unless both counts are known.
    if (!db.codesGoneSince || !db.ratesChangedSince) return "";
    // Both zero means the finished update still stands as it was written.
    if (*db.codesGoneSince == 0 && *db.ratesChangedSince == 0) {
        return "every code of the 2020 list has a row with y2020 = 1 at the list's rate";
    }
    return "the application changed tarifi, which stays as it is: " + number(*db.codesGoneSince) +
           " codes of the 2020 list without a row with y2020 = 1" + firstOf(db.firstCodesGone, *db.codesGoneSince) +
           ", " + number(*db.ratesChangedSince) + " rows with y2020 = 1 at a rate other than the list's" +
           firstOf(db.firstRatesChanged, *db.ratesChangedSince);
}

// Only a database whose 2020 update is to be undone gets these lines; verb picks the planned
// wording in a dry run and the done wording otherwise.
std::vector<std::string> undoLines(const DatabaseSummary& db, bool dryRun) {
    if (db.found != Finding::UpdateToUndo) return {};
    const auto verb = [dryRun](const char* done, const char* planned) { return std::string(dryRun ? planned : done); };
    std::vector<std::string> lines;
    lines.push_back(verb("rows given back their values from before the update: ",
                         "rows to give back their values from before the update: ") +
                    number(db.undoRowsRestored));
    lines.push_back(verb("rows the update had inserted, removed: ", "rows the update had inserted, to remove: ") +
                    number(db.undoRowsRemoved));
    lines.push_back(verb("rows the application wrote since, kept as it left them: ",
                         "rows the application wrote since, to keep as it left them: ") +
                    number(db.undoRowsKept) + firstOf(db.firstKeptCodes, db.undoRowsKept));
    lines.push_back(verb("rows the update had inserted that another table refers to, kept: ",
                         "rows the update had inserted that another table refers to, to keep: ") +
                    number(db.undoRowsReferenced) + firstOf(db.firstReferencedCodes, db.undoRowsReferenced));
    // A dry run says yes to the drop it plans; a real run says whether the drop happened.
    lines.push_back(verb("columns y2020, cs2019, em2019 dropped: ", "columns y2020, cs2019, em2019 to drop: ") +
                    (dryRun || db.undoColumnsDropped ? "yes" : "no"));
    return lines;
}

bool didWork(const DatabaseSummary& db) {
    // The findings for which the merge ran or would run: an update needed, or one left unfinished
    // or unmerged.
    return db.found == Finding::NeedsUpdate || db.found == Finding::Unfinished || db.found == Finding::Unmerged;
}

// What a count may claim. The rows outside the list are known only once the walk
// reached the list's end; a dry run foretells the merge's figures and the columns
// only once its walk began (one stopped at a check read none of them). A run's own
// counts are what it did, zero included.
bool rowsNotInListCounted(const DatabaseSummary& db) {
    // Codes to merge must be non-zero and all merged; a walk cut at code 40 of 100 leaves the rows
    // outside the list uncounted.
    return db.codesToMerge > 0 && db.codesMerged == db.codesToMerge;
}

bool foretold(const DatabaseSummary& db, bool dryRun) {
    // A real run's counts always stand; a dry run's stand only once it finished or reached the
    // merge or the staging drop.
    return !dryRun || db.finished || db.step == Step::Merge || db.step == Step::DropStaging;
}

constexpr const char* kNotCounted = "not counted";

// The counts, worded for what was done or, in a dry run, for what a run would do.
std::vector<std::string> countLines(const DatabaseSummary& db, bool dryRun) {
    const auto verb = [dryRun](const char* done, const char* planned) { return std::string(dryRun ? planned : done); };
    const bool counted = foretold(db, dryRun);
    // Counts that are not foretold read "not counted" instead of showing a zero.
    const auto count = [counted](std::uint64_t value) { return counted ? number(value) : std::string(kNotCounted); };
    std::vector<std::string> lines;
    lines.push_back(verb("codes updated: ", "codes to update: ") + count(db.codesUpdated));
    lines.push_back(verb("rows updated: ", "rows to update: ") +
                    (counted ? number(db.rowsUpdated) + " (with a new rate " + number(db.rowsNewRate) +
                                   ", a new unit " + number(db.rowsNewUnit) + ", a new VAT " +
                                   number(db.rowsNewVat) + ")"
                             : std::string(kNotCounted)));
    lines.push_back(verb("codes added: ", "codes to add: ") + count(db.codesAdded));
    // Only a resumed run that found codes already merged gets this line; an empty resumedAt means
    // the cut run had merged the whole list.
    if (db.codesMergedBefore > 0) {
        lines.push_back("merged by the cut run, not merged again: " + number(db.codesMergedBefore) +
                        " codes" + (db.resumedAt.empty() ? std::string(" (the whole list)")
                                                         : " (before " + db.resumedAt + ")"));
    }
    // This count follows rowsNotInListCounted, not foretold, so it can read "not counted" even in
    // a real run.
    lines.push_back("rows of tarifi not in the 2020 list (left alone): " +
                    (rowsNotInListCounted(db) ? number(db.rowsNotInList)
                                              : std::string(kNotCounted) + " (the merge did not reach the list's end)"));
    lines.push_back(verb("columns added: ", "columns to add: ") +
                    (!counted ? std::string("not known")
                              : db.columnsAdded.empty() ? std::string("none") : joined(db.columnsAdded)));
    lines.push_back(verb("staging table tarifa2020 dropped: ", "staging table tarifa2020 to load and drop: ") +
                    (!counted ? std::string("not known") : db.stagingDropped ? "yes" : "no"));
    return lines;
}

// The sentence after a failure: what stayed changed, then the advice, whose wording depends on
// whether the update or undo had begun.
std::string afterFailure(const DatabaseSummary& db, bool dryRun, bool undo) {
    // A dry run meets what the run would meet (a refused login, missing
    // privileges): it gives the same advice.
    if (dryRun) {
        // In a dry run the update counts as begun when the database holds an unfinished, unmerged
        // or damaged update; an undo never counts as begun here.
        const bool begun =
            !undo && (db.found == Finding::Unfinished || db.found == Finding::Unmerged || db.found == Finding::Damaged);
        return "nothing was changed (dry run); " + rtl::adviceText(db.advice, begun, undo ? "undo" : "update");
    }
    // For an undo the wording depends on whether it changed anything and whether it stopped midway
    // rather than failing.
    if (undo) {
        if (db.undoStopped && db.changedSomething) {
            return "stopped midway: " + number(db.undoRowsRestored) + " rows given back, " +
                   number(db.undoRowsRemoved) + " removed; a new --undo finishes it; " +
                   rtl::adviceText(db.advice, true, "undo");
        }
        if (db.changedSomething) {
            return "the undo failed mid-way: the rows it gave back stay given back and tarifi keeps the 2020 "
                   "columns; " + rtl::adviceText(db.advice, true, "undo");
        }
        return "the undo failed and changed nothing in " + db.name + ": no row of tarifi was given back; " +
               rtl::adviceText(db.advice, false, "undo");
    }
    // Unrecorded gets no advice, only the note that nothing changed.
    if (db.found == Finding::Unrecorded) return "nothing was changed in " + db.name;
    if (db.found == Finding::NoTarifi) {
        return "nothing was updated in " + db.name + "; " + rtl::adviceText(db.advice, false, "update");
    }
    // The advice treats the update as begun when this run changed something or an earlier run left
    // it part done.
    const bool begun = db.changedSomething || db.found == Finding::Unfinished || db.found == Finding::Unmerged ||
                       db.found == Finding::Damaged;
    const std::string advice = rtl::adviceText(db.advice, begun, "update");
    if (db.changedSomething) return "what was done before the error stays done; " + advice;
    if (begun) return advice;
    return "nothing was changed in " + db.name + "; " + advice;
}

void appendBlock(std::string& text, const DatabaseSummary& db, bool dryRun, bool undo) {
    const std::string copy = copyText(db, dryRun);
    const DatabaseState state = stateOf(db, dryRun);
    // The first line carries the name, state, dry-run note and seconds; the details follow,
    // indented by two spaces.
    text.append(db.name).append(": ").append(stateName(state));
    if (dryRun) text.append(" (dry run, nothing changed)");
    text.append(", ").append(rtl::secondsText(db.seconds)).append("\n");
    text.append("  found: ").append(foundText(db)).append("\n");
    if (db.error) {
        text.append("  stopped while ").append(stoppedAt(db)).append(": ");
        // The server's message is made one line first, then converted to UTF-8 for the summary.
        text.append(rtl::cp1251ToUtf8(rtl::oneLine(*db.error))).append("\n");
        text.append("  ").append(afterFailure(db, dryRun, undo)).append("\n");
    }
    if (db.textCharset) {
        text.append("  text: the connection in ").append(*db.textCharset).append(", ").append(db.textCharsetWhy);
        text.append("\n");
    }
    if (!copy.empty()) {
        text.append("  copy: ").append(copy);
        // Only the copy still to make leaves them out; one made or kept is told as it is.
        const std::string leaves = db.copy == CopyOutcome::ToMake ? copyLeavesText(db.generatedColumns) : "";
        if (!leaves.empty()) text.append(", ").append(rtl::cp1251ToUtf8(leaves));
        text.append("\n");
    }
    if (!db.heldWithTarifi.empty()) {
        text.append(dryRun ? "  to hold with tarifi for its triggers: " : "  held with tarifi for its triggers: ");
        // The names held with tarifi are converted to UTF-8 like the other table text.
        text.append(rtl::cp1251ToUtf8(db.heldWithTarifi)).append("\n");
    }
    if (db.identity) {
        // Identity lines carry column and character-set names, so each one is converted.
        for (const std::string& line : identityLines(*db.identity, db.name)) {
            text.append("  ").append(rtl::cp1251ToUtf8(line)).append("\n");
        }
    }
    if (const std::string record = recordText(db); !record.empty()) text.append("  run record: ").append(record).append("\n");
    if (const std::string since = sinceText(db); !since.empty()) text.append("  since the update: ").append(since).append("\n");
    for (const std::string& line : undoLines(db, dryRun)) text.append("  ").append(line).append("\n");
    // Databases where no merge ran or would run end here, with no count lines.
    if (!didWork(db)) return;
    for (const std::string& line : countLines(db, dryRun)) text.append("  ").append(line).append("\n");
}

void codesJson(rtl::JsonWriter& json, const char* key, const std::vector<std::string>& codes) {
    json.key(key).beginArray();
    for (const std::string& code : codes) json.value(code);
    json.endArray();
}

void undoJson(rtl::JsonWriter& json, const DatabaseSummary& db, bool dryRun) {
    // The key is always written, with null for anything but an update to undo.
    json.key("undo");
    if (db.found != Finding::UpdateToUndo) {
        json.null();
        return;
    }
    json.beginObject()
        .key("rows_restored").value(db.undoRowsRestored)
        .key("rows_removed").value(db.undoRowsRemoved)
        .key("rows_kept").value(db.undoRowsKept);
    codesJson(json, "first_kept_codes", db.firstKeptCodes);
    json.key("rows_referenced_kept").value(db.undoRowsReferenced);
    codesJson(json, "first_referenced_codes", db.firstReferencedCodes);
    json.key("stopped_midway").value(db.undoStopped);
    // A dry run drops nothing, so columns_dropped is false there whatever the field holds.
    json.key("columns_dropped").value(dryRun ? false : db.undoColumnsDropped).endObject();
}

void recordJson(rtl::JsonWriter& json, const DatabaseSummary& db) {
    json.key("run_record");
    if (db.recordState.empty()) {
        json.null();
    } else {
        json.beginObject().key("state").value(db.recordState).key("run").value(db.recordRun)
            .key("started").value(db.recordStarted).key("ended");
        // ended stays null until the record has an end time.
        if (db.recordEnded.empty()) json.null(); else json.value(db.recordEnded);
        json.endObject();
    }
    json.key("changed_since_update");
    // Null unless both counts are known, as in sinceText.
    if (!db.codesGoneSince || !db.ratesChangedSince) {
        json.null();
        return;
    }
    json.beginObject().key("codes_without_update").value(*db.codesGoneSince);
    codesJson(json, "first_codes_without_update", db.firstCodesGone);
    json.key("rows_other_rate").value(*db.ratesChangedSince);
    codesJson(json, "first_codes_other_rate", db.firstRatesChanged);
    json.endObject();
}

}  // namespace

// Phrases the step a database stopped at, for the text, the log and the JSON stopped_at.
std::string stoppedAt(const DatabaseSummary& db) {
    switch (db.step) {
    case Step::Settings: return "reading the settings";
    case Step::Login: return "logging in";
    case Step::Server: return "checking the server (replica, Galera cluster)";
    case Step::Lock: return "taking the lock of the update";
    case Step::Checks: return "checking what the database needs";
    case Step::ClearStaging: return "removing the staging table tarifa2020 left over";
    case Step::CreateStaging: return "creating the staging table tarifa2020";
    case Step::LoadList: return "loading the 2020 list into tarifa2020";
    case Step::Extend: return "adding the 2020 columns to tarifi";
    case Step::LockTables: return "locking tarifi and tarifa2020 for the merge";
    case Step::Keep2019: return "keeping the 2019 rate and unit aside";
    case Step::CountRows: return "counting the rows of tarifi";
    case Step::Merge:
        // When the failing code is known, it is named with its position in the list. Otherwise the
        // position is the code after those merged: 40 merged of 100 gives "code 41 of 100".
        if (db.stoppedCode) {
            return "merging the 2020 list into tarifi (code " + *db.stoppedCode + ", number " +
                   number(db.stoppedPosition) + " of " + number(db.codesToMerge) + ")";
        }
        return "merging the 2020 list into tarifi (code " + number(db.codesMerged + 1) + " of " +
               number(db.codesToMerge) + ")";
    case Step::DropStaging: return "dropping the staging table tarifa2020";
    case Step::Copy: return "copying tarifi to " + db.copyTable;
    case Step::Record: return "writing the run record";
    case Step::UndoLock: return "locking tarifi for the undo";
    case Step::UndoRows: return "giving rows of tarifi back their values from " + db.copyTable;
    case Step::DropColumns: return "dropping the 2020 columns of tarifi";
    }
    return "";
}

std::string summaryText(const UpdateSummary& summary) {
    std::string text;
    for (const DatabaseSummary& db : summary.Databases()) appendBlock(text, db, summary.DryRun(), summary.Undo());
    // The display line, when there is one, comes after every database block.
    return text + rtl::displayLostLine();
}

std::string summaryJson(const UpdateSummary& summary) {
    rtl::JsonWriter json;
    rtl::beginRunJson(json, "tariffupdate", summary.Ok(), summary.Changed(), summary.DryRun());
    for (const DatabaseSummary& db : summary.Databases()) {
        // A count the run did not measure (nothing to do there, or the walk of the
        // list stopped before its end) is null, not 0.
        const auto count = [&json](const char* key, std::uint64_t value, bool measured) {
            json.key(key);
            if (measured) {
                json.value(value);
            } else {
                json.null();
            }
        };
        // JSON counts need the merge to have run and, in a dry run, its figures to be foretold,
        // which is the same test the text applies.
        const bool worked = didWork(db) && foretold(db, summary.DryRun());
        json.beginObject()
            .key("name").value(db.name)
            .key("state").value(stateName(stateOf(db, summary.DryRun())));
        count("codes_updated", db.codesUpdated, worked);
        count("rows_updated", db.rowsUpdated, worked);
        count("rows_new_rate", db.rowsNewRate, worked);
        count("rows_new_unit", db.rowsNewUnit, worked);
        count("rows_new_vat", db.rowsNewVat, worked);
        count("codes_added", db.codesAdded, worked);
        // rows_not_in_list also needs the walk to have reached the list's end.
        count("rows_not_in_list", db.rowsNotInList, worked && rowsNotInListCounted(db));
        count("columns_added", db.columnsAdded.size(), worked);
        json.key("staging_dropped").value(db.stagingDropped)
            .key("copy_outcome").value(live::copyOutcomeName(db.copy));
        json.key("copy");
        if (db.copyTable.empty()) json.null(); else json.value(db.copyTable);
        codesJson(json, "generated_columns", db.generatedColumns);
        identityJson(json, db.identity);
        undoJson(json, db, summary.DryRun());
        recordJson(json, db);
        json
            .key("seconds").seconds(db.seconds);
        // The failure keys are written for every database and are null when it did not fail.
        rtl::failureJson(json, db.error, stoppedAt(db), db.advice, afterFailure(db, summary.DryRun(), summary.Undo()));
        if (db.textCharset) {
            json.key("character_set").value(*db.textCharset).key("character_set_why").value(db.textCharsetWhy);
        } else {
            // Both keys are written as null when no character set is recorded.
            json.key("character_set").null().key("character_set_why").null();
        }
        json.endObject();
    }
    json.endArray().endObject();
    // A trailing newline ends the JSON text on standard output.
    return json.text() + "\n";
}

std::vector<rtl::SystemLogLine> summaryLogLines(const UpdateSummary& summary) {
    std::vector<rtl::SystemLogLine> lines;
    for (const DatabaseSummary& db : summary.Databases()) {
        // A database that failed gets a warning-level entry, the others informational ones.
        rtl::SystemLogLine line{.error = db.error.has_value(), .text = db.name + ": "};
        line.text.append(stateName(stateOf(db, summary.DryRun())));
        if (summary.DryRun()) line.text.append(" (dry run)");
        // The log line packs the text block's count, copy, since and undo lines into one, joined
        // by "; ", leaving out the found, character set, held-with and identity lines.
        if (didWork(db)) {
            for (const std::string& count : countLines(db, summary.DryRun())) line.text.append("; ").append(count);
        }
        if (const std::string copy = copyText(db, summary.DryRun()); !copy.empty()) line.text.append("; copy: ").append(copy);
        if (const std::string since = sinceText(db); !since.empty()) line.text.append("; since the update: ").append(since);
        for (const std::string& undone : undoLines(db, summary.DryRun())) line.text.append("; ").append(undone);
        line.text.append("; ").append(rtl::secondsText(db.seconds));
        if (db.error) {
            // There is no UTF-8 conversion here, because writeSystemLog converts each line from
            // Windows-1251 itself.
            line.text.append("; stopped while ").append(stoppedAt(db)).append(": ").append(rtl::oneLine(*db.error));
            line.text.append("; ").append(afterFailure(db, summary.DryRun(), summary.Undo()));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void reportRun(const UpdateSummary& summary, bool json) {
    // Standard output gets either the JSON or the text, and the system log gets the per-database
    // lines either way.
    const std::string text = json ? summaryJson(summary) : summaryText(summary);
    rtl::publishRun("tariffupdate", text, summaryLogLines(summary));
}

}  // namespace tariffupdate
