#include "tariffupdate/SummaryReport.h"

#include <cstdio>

#include "rtl/cp1251.h"
#include "rtl/json_text.h"
#include "rtl/run_report.h"

namespace tariffupdate {
namespace {

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text.append(text.empty() ? "" : ", ").append(name);
    return text;
}

std::string unmergedText(const DatabaseSummary& db) {
    const std::uint64_t merged = db.listCodesMerged.value_or(0);
    return number(db.listCodes > merged ? db.listCodes - merged : 0) + " of the " + number(db.listCodes) + " codes";
}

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
    case Finding::CopyToPutBack: return "the copy " + db.copyTable + " of tarifi as it was before the update";
    case Finding::NothingToUndo: return "nothing to put back";
    }
    return "";
}

std::string copyOutcomeName(CopyOutcome outcome) {
    switch (outcome) {
    case CopyOutcome::None: return "none";
    case CopyOutcome::ToMake: return "to-make";
    case CopyOutcome::Made: return "made";
    case CopyOutcome::Kept: return "kept";
    case CopyOutcome::Skipped: return "skipped";
    case CopyOutcome::Missing: return "missing";
    case CopyOutcome::PutBack: return "put-back";
    case CopyOutcome::NotOurs: return "not-ours";
    case CopyOutcome::Incomplete: return "incomplete";
    }
    return "none";
}

// What the summary says of the copy of tarifi; empty when there is nothing to say.
std::string copyText(const DatabaseSummary& db, bool dryRun) {
    const std::string& copy = db.copyTable;
    switch (db.copy) {
    case CopyOutcome::None:
        return db.found == Finding::NothingToUndo ? "no copy " + copy + " (none was kept, or it was put back or dropped)"
                                                  : "";
    case CopyOutcome::ToMake: return "tarifi to be copied first to " + copy;
    case CopyOutcome::Made: return "tarifi as it was before the update kept in " + copy + " (drop it once the update is checked)";
    case CopyOutcome::Kept: return "tarifi as it was before the update kept in " + copy + " (made before the update began)";
    case CopyOutcome::Skipped: return "no copy of tarifi kept (no-backup)";
    case CopyOutcome::Missing: return "no copy of tarifi: the update had begun without one";
    case CopyOutcome::PutBack:
        return std::string(dryRun ? "tarifi to be put back from " : "tarifi put back from ") + copy +
               (dryRun ? "; the updated table to be kept as " : "; the updated table kept as ") + db.asideAs;
    case CopyOutcome::NotOurs: return "the table " + copy + " is not a copy made by tariffupdate: left alone";
    case CopyOutcome::Incomplete: return "the copy " + copy + " was cut short by a run that stopped: left alone";
    }
    return "";
}

bool didWork(const DatabaseSummary& db) {
    return db.found == Finding::NeedsUpdate || db.found == Finding::Unfinished || db.found == Finding::Unmerged;
}

// What a count may claim. The rows outside the list are known only once the walk
// reached the list's end; a dry run foretells the merge's figures and the columns
// only once its walk began (one stopped at a check read none of them). A run's own
// counts are what it did, zero included.
bool rowsNotInListCounted(const DatabaseSummary& db) {
    return db.codesToMerge > 0 && db.codesMerged == db.codesToMerge;
}

bool foretold(const DatabaseSummary& db, bool dryRun) {
    return !dryRun || db.finished || db.step == Step::Merge || db.step == Step::DropStaging;
}

constexpr const char* kNotCounted = "not counted";

// The counts, worded for what was done or, in a dry run, for what a run would do.
std::vector<std::string> countLines(const DatabaseSummary& db, bool dryRun) {
    const auto verb = [dryRun](const char* done, const char* planned) { return std::string(dryRun ? planned : done); };
    const bool counted = foretold(db, dryRun);
    const auto count = [counted](std::uint64_t value) { return counted ? number(value) : std::string(kNotCounted); };
    std::vector<std::string> lines;
    lines.push_back(verb("codes updated: ", "codes to update: ") + count(db.codesUpdated));
    lines.push_back(verb("rows updated: ", "rows to update: ") +
                    (counted ? number(db.rowsUpdated) + " (with a new rate " + number(db.rowsNewRate) +
                                   ", a new unit " + number(db.rowsNewUnit) + ", a new VAT " +
                                   number(db.rowsNewVat) + ")"
                             : std::string(kNotCounted)));
    lines.push_back(verb("codes added: ", "codes to add: ") + count(db.codesAdded));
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

std::string afterFailure(const DatabaseSummary& db, bool dryRun, bool undo) {
    if (dryRun) return "nothing was changed (dry run)";
    if (undo) {
        return "RENAME TABLE puts tarifi back whole or not at all; " + rtl::adviceText(db.advice, false, "undo");
    }
    if (db.found == Finding::NoTarifi) {
        return "nothing was updated in " + db.name + "; " + rtl::adviceText(db.advice, false, "update");
    }
    const bool begun = db.changedSomething || db.found == Finding::Unfinished || db.found == Finding::Unmerged;
    const std::string advice = rtl::adviceText(db.advice, begun, "update");
    if (db.changedSomething) return "what was done before the error stays done; " + advice;
    if (begun) return advice;
    return "nothing was changed in " + db.name + "; " + advice;
}

void appendBlock(std::string& text, const DatabaseSummary& db, bool dryRun, bool undo) {
    const std::string copy = copyText(db, dryRun);
    const DatabaseState state = stateOf(db, dryRun);
    text.append(db.name).append(": ").append(stateName(state));
    if (dryRun) text.append(" (dry run, nothing changed)");
    text.append(", ").append(rtl::secondsText(db.seconds)).append("\n");
    text.append("  found: ").append(foundText(db)).append("\n");
    if (db.error) {
        text.append("  stopped while ").append(stoppedAt(db)).append(": ");
        text.append(rtl::cp1251ToUtf8(rtl::oneLine(*db.error))).append("\n");
        text.append("  ").append(afterFailure(db, dryRun, undo)).append("\n");
    }
    if (db.textCharset) {
        text.append("  text: the connection in ").append(*db.textCharset).append(", ").append(db.textCharsetWhy);
        text.append("\n");
    }
    if (!copy.empty()) text.append("  copy: ").append(copy).append("\n");
    if (!didWork(db)) return;
    for (const std::string& line : countLines(db, dryRun)) text.append("  ").append(line).append("\n");
}

}  // namespace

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
        if (db.stoppedCode) {
            return "merging the 2020 list into tarifi (code " + *db.stoppedCode + ", number " +
                   number(db.stoppedPosition) + " of " + number(db.codesToMerge) + ")";
        }
        return "merging the 2020 list into tarifi (code " + number(db.codesMerged + 1) + " of " +
               number(db.codesToMerge) + ")";
    case Step::DropStaging: return "dropping the staging table tarifa2020";
    case Step::Copy: return "copying tarifi to " + db.copyTable;
    case Step::PutBack: return "putting tarifi back from " + db.copyTable;
    }
    return "";
}

std::string summaryText(const UpdateSummary& summary) {
    std::string text;
    for (const DatabaseSummary& db : summary.Databases()) appendBlock(text, db, summary.DryRun(), summary.Undo());
    return text;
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
        count("rows_not_in_list", db.rowsNotInList, worked && rowsNotInListCounted(db));
        count("columns_added", db.columnsAdded.size(), worked);
        json.key("staging_dropped").value(db.stagingDropped)
            .key("copy_outcome").value(copyOutcomeName(db.copy));
        json.key("copy");
        if (db.copyTable.empty()) json.null(); else json.value(db.copyTable);
        json.key("updated_table_kept_as");
        if (db.asideAs.empty()) json.null(); else json.value(db.asideAs);
        json
            .key("seconds").seconds(db.seconds);
        rtl::failureJson(json, db.error, stoppedAt(db), db.advice, afterFailure(db, summary.DryRun(), summary.Undo()));
        if (db.textCharset) {
            json.key("character_set").value(*db.textCharset).key("character_set_why").value(db.textCharsetWhy);
        } else {
            json.key("character_set").null().key("character_set_why").null();
        }
        json.endObject();
    }
    json.endArray().endObject();
    return json.text() + "\n";
}

std::vector<rtl::SystemLogLine> summaryLogLines(const UpdateSummary& summary) {
    std::vector<rtl::SystemLogLine> lines;
    for (const DatabaseSummary& db : summary.Databases()) {
        rtl::SystemLogLine line{.error = db.error.has_value(), .text = db.name + ": "};
        line.text.append(stateName(stateOf(db, summary.DryRun())));
        if (summary.DryRun()) line.text.append(" (dry run)");
        if (didWork(db)) {
            for (const std::string& count : countLines(db, summary.DryRun())) line.text.append("; ").append(count);
        }
        if (const std::string copy = copyText(db, summary.DryRun()); !copy.empty()) line.text.append("; copy: ").append(copy);
        line.text.append("; ").append(rtl::secondsText(db.seconds));
        if (db.error) {
            line.text.append("; stopped while ").append(stoppedAt(db)).append(": ").append(rtl::oneLine(*db.error));
            line.text.append("; ").append(afterFailure(db, summary.DryRun(), summary.Undo()));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

void reportRun(const UpdateSummary& summary, bool json) {
    const std::string text = json ? summaryJson(summary) : summaryText(summary);
    rtl::publishRun("tariffupdate", text, summaryLogLines(summary));
}

}  // namespace tariffupdate
