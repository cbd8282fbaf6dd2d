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
    }
    return "";
}

bool didWork(const DatabaseSummary& db) {
    return db.found == Finding::NeedsUpdate || db.found == Finding::Unfinished || db.found == Finding::Unmerged;
}

// The counts, worded for what was done or, in a dry run, for what a run would do.
std::vector<std::string> countLines(const DatabaseSummary& db, bool dryRun) {
    const auto verb = [dryRun](const char* done, const char* planned) { return std::string(dryRun ? planned : done); };
    std::vector<std::string> lines;
    lines.push_back(verb("codes updated: ", "codes to update: ") + number(db.codesUpdated));
    lines.push_back(verb("rows updated: ", "rows to update: ") + number(db.rowsUpdated) + " (with a new rate " +
                    number(db.rowsNewRate) + ", a new unit " + number(db.rowsNewUnit) + ", a new VAT " +
                    number(db.rowsNewVat) + ")");
    lines.push_back(verb("codes added: ", "codes to add: ") + number(db.codesAdded));
    lines.push_back("rows of tarifi not in the 2020 list (left alone): " + number(db.rowsNotInList));
    lines.push_back(verb("columns added: ", "columns to add: ") +
                    (db.columnsAdded.empty() ? std::string("none") : joined(db.columnsAdded)));
    lines.push_back(verb("staging table tarifa2020 dropped: ", "staging table tarifa2020 to load and drop: ") +
                    (db.stagingDropped ? "yes" : "no"));
    return lines;
}

std::string afterFailure(const DatabaseSummary& db, bool dryRun) {
    if (dryRun) return "nothing was changed (dry run)";
    if (db.found == Finding::NoTarifi) {
        return "nothing was updated in " + db.name + "; " + rtl::adviceText(db.advice, false, "update");
    }
    const bool begun = db.changedSomething || db.found == Finding::Unfinished || db.found == Finding::Unmerged;
    const std::string advice = rtl::adviceText(db.advice, begun, "update");
    if (db.changedSomething) return "what was done before the error stays done; " + advice;
    if (begun) return advice;
    return "nothing was changed in " + db.name + "; " + advice;
}

void appendBlock(std::string& text, const DatabaseSummary& db, bool dryRun) {
    const DatabaseState state = stateOf(db, dryRun);
    text.append(db.name).append(": ").append(stateName(state));
    if (dryRun) text.append(" (dry run, nothing changed)");
    text.append(", ").append(rtl::secondsText(db.seconds)).append("\n");
    text.append("  found: ").append(foundText(db)).append("\n");
    if (db.error) {
        text.append("  stopped while ").append(stoppedAt(db)).append(": ");
        text.append(rtl::cp1251ToUtf8(rtl::oneLine(*db.error))).append("\n");
        text.append("  ").append(afterFailure(db, dryRun)).append("\n");
    }
    if (db.textCharset) {
        text.append("  text: the connection in ").append(*db.textCharset).append(", ").append(db.textCharsetWhy);
        text.append("\n");
    }
    if (!didWork(db)) return;
    for (const std::string& line : countLines(db, dryRun)) text.append("  ").append(line).append("\n");
}

}  // namespace

std::string stoppedAt(const DatabaseSummary& db) {
    switch (db.step) {
    case Step::Login: return "logging in";
    case Step::Server: return "checking the server (replica, Galera cluster)";
    case Step::Lock: return "taking the lock of the update";
    case Step::Checks: return "checking what the database needs";
    case Step::ClearStaging: return "removing the staging table tarifa2020 left over";
    case Step::CreateStaging: return "creating the staging table tarifa2020";
    case Step::LoadList: return "loading the 2020 list into tarifa2020";
    case Step::Extend: return "adding the 2020 columns to tarifi";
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
    }
    return "";
}

std::string summaryText(const UpdateSummary& summary) {
    std::string text;
    for (const DatabaseSummary& db : summary.Databases()) appendBlock(text, db, summary.DryRun());
    return text;
}

std::string summaryJson(const UpdateSummary& summary) {
    rtl::JsonWriter json;
    rtl::beginRunJson(json, "tariffupdate", summary.Ok(), summary.Changed(), summary.DryRun());
    for (const DatabaseSummary& db : summary.Databases()) {
        json.beginObject()
            .key("name").value(db.name)
            .key("state").value(stateName(stateOf(db, summary.DryRun())))
            .key("codes_updated").value(db.codesUpdated)
            .key("rows_updated").value(db.rowsUpdated)
            .key("rows_new_rate").value(db.rowsNewRate)
            .key("rows_new_unit").value(db.rowsNewUnit)
            .key("rows_new_vat").value(db.rowsNewVat)
            .key("codes_added").value(db.codesAdded)
            .key("rows_not_in_list").value(db.rowsNotInList)
            .key("columns_added").value(static_cast<std::uint64_t>(db.columnsAdded.size()))
            .key("staging_dropped").value(db.stagingDropped)
            .key("seconds").seconds(db.seconds);
        rtl::failureJson(json, db.error, stoppedAt(db), db.advice, afterFailure(db, summary.DryRun()));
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
        line.text.append("; ").append(rtl::secondsText(db.seconds));
        if (db.error) {
            line.text.append("; stopped while ").append(stoppedAt(db)).append(": ").append(rtl::oneLine(*db.error));
            line.text.append("; ").append(afterFailure(db, summary.DryRun()));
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
