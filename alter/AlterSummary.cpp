/*
 * Collects what one alteration or undo run found and did, then renders it. Begin opens the summary
 * and starts the clock, Reached records the current step, and Column and Copy add or replace one
 * report per column and per table. Whichever of Finish and Fail comes first closes the summary and
 * fixes Seconds; any later call does nothing. Changed and State derive the outcome from the
 * reports. summaryText, summaryJson and summaryLogLines print the same summary, and reportRun
 * publishes text or JSON together with the log lines.
 */
#include "alter/AlterSummary.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "rtl/cp1251.h"
#include "rtl/json_text.h"
#include "rtl/run_report.h"

namespace alter {

// Sets started_ and open_; begun_ is the moment Seconds is measured from.
void AlterSummary::Begin(std::string database) {
    database_ = std::move(database);
    started_ = open_ = true;
    begun_ = std::chrono::steady_clock::now();
}

void AlterSummary::Reached(std::string step) { step_ = std::move(step); }

// Looks up the report by an exact, case-sensitive match on table and column. The returned
// reference points into columns_, so keep it only until a later call adds a column and the vector
// may reallocate.
ColumnReport& AlterSummary::Column(const std::string& table, const std::string& column) {
    for (ColumnReport& report : columns_) {
        if (report.table == table && report.column == column) return report;
    }
    // A new report has empty before, after and planned, is not altered and has no count;
    // columnLine calls it "no such column" until before is set.
    columns_.push_back(ColumnReport{table, column, "", "", "", false, std::nullopt});
    return columns_.back();
}

// What became of a table's copy replaces what was to become of it ("to get back"
// by "got back"): each copy is told once, as it stands at the end.
void AlterSummary::Copy(CopyReport report) {
    // Matches on the table alone, so the later report's copy name and outcome both replace the
    // earlier ones.
    const auto same =
        std::find_if(copies_.begin(), copies_.end(), [&](const CopyReport& c) { return c.table == report.table; });
    if (same == copies_.end()) {
        copies_.push_back(std::move(report));
    } else {
        *same = std::move(report);
    }
}

void AlterSummary::Finish() {
    // Finish after Fail leaves finished_ false, so State stays "failed".
    if (!open_) return;
    finished_ = true;
    open_ = false;
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
}

// Before Begin, open_ is false, so a failure there is not recorded.
void AlterSummary::Fail(std::string message, rtl::Advice advice) {
    if (!open_) return;
    error_ = std::move(message);
    advice_ = std::move(advice);
    open_ = false;
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
}

// Example: before "varchar(12) NULL" with after empty (read back failed), altered, and planned
// "varchar(20) NULL" counts as changed. The same report with planned equal to before does not.
bool AlterSummary::Changed() const {
    if (dryRun_) return false;
    if (std::any_of(copies_.begin(), copies_.end(), [](const CopyReport& c) {
            return c.outcome == CopyOutcome::Made || c.outcome == CopyOutcome::Restored;
        })) {
        return true;
    }
    return std::any_of(columns_.begin(), columns_.end(), [](const ColumnReport& c) {
        // Read back: a definition that differs. Not read back (the connection was
        // lost): a statement that went through and had something to change.
        if (!c.after.empty()) return !c.before.empty() && c.before != c.after;
        return c.altered && c.before != c.planned;
    });
}

// A failed or unfinished run always reads "failed", an undo included.
std::string AlterSummary::State() const {
    if (error_ || !finished_) return "failed";
    if (undo_) {
        const bool toRestore = std::any_of(copies_.begin(), copies_.end(), [](const CopyReport& c) {
            return c.outcome == CopyOutcome::Restored || c.outcome == CopyOutcome::ToRestore;
        });
        if (!toRestore) return "nothing-to-undo";
        return dryRun_ ? "to-undo" : "undone";
    }
    // A column missing both before and after compares equal and counts as up to date. In a dry
    // run, after holds the planned definition, so "pending" means a plan that differs.
    const bool differs = std::any_of(columns_.begin(), columns_.end(),
                                     [](const ColumnReport& c) { return c.before != c.after; });
    if (!differs) return "up-to-date";
    return dryRun_ ? "pending" : "updated";
}

namespace {

// The cases are tested in order. Example: before = after = "int(11) NULL" with planned "int(11)
// NOT NULL" gives "int(11) NULL (not altered)", because the statement left it short of its plan.
std::string columnLine(const ColumnReport& c, bool dryRun) {
    std::string line = c.table + "." + c.column + ": ";
    if (c.before.empty()) return line + "no such column";
    if (c.after.empty()) {
        return line + c.before + (c.altered ? " (altered; its definition could not be read back)" : " (not altered)");
    }
    if (c.before == c.after && !c.planned.empty() && c.after != c.planned) {
        line += c.after + " (not altered)";
    } else if (c.before == c.after) {
        line += (dryRun ? "has " : "already had ") + c.after;
    } else {
        line += c.before + (dryRun ? " -> would become " : " -> ") + c.after;
    }
    // valuesLost is set only when stored values were counted. Zero reads as lossless, and any
    // other count is printed with its possible causes.
    if (c.valuesLost) {
        line += *c.valuesLost == 0 ? "; every value converts without loss"
                                   : "; " + std::to_string(*c.valuesLost) +
                                         " value(s) would not convert without loss (NULL where refused, longer "
                                         "than the new length, or characters the new character set lacks)";
    }
    return line;
}

std::string copyLine(const CopyReport& c) {
    const std::string table = c.table;
    // Outcomes worded alike for every job come from the shared text first; the switch handles only
    // those it leaves empty.
    if (std::string shared = live::sharedCopyText(c.outcome, table, c.copy, "alteration", "alter"); !shared.empty()) {
        return shared;
    }
    switch (c.outcome) {
    case CopyOutcome::Kept: return table + " as it was before the alteration kept in " + c.copy + " (made by an earlier run)";
    case CopyOutcome::ToRestore:
        return table + ": its columns to get back with ALTER TABLE the definitions " + c.copy +
               " holds (the rows stay as they are; the copy stays)";
    case CopyOutcome::Restored:
        return table + ": its columns got back with ALTER TABLE the definitions " + c.copy +
               " holds (the rows stay as they are; the copy stays until it is dropped)";
    default: return "";  // told alike above, or nothing of alter's
    }
}

// Tried in order: a dry run gives the job's advice unchanged, an undo says whether any definition
// was given back, and otherwise Changed tells whether altered columns stay altered.
std::string afterFailure(const AlterSummary& summary) {
    // A dry run meets what the run would meet: it gives the same advice.
    if (summary.DryRun()) {
        return "nothing was changed (dry run); " +
               rtl::adviceText(summary.Advice(), false, summary.Undo() ? "undo" : "job");
    }
    if (summary.Undo()) {
        const bool some = std::any_of(summary.Copies().begin(), summary.Copies().end(),
                                      [](const CopyReport& c) { return c.outcome == CopyOutcome::Restored; });
        return std::string(some ? "the undo failed mid-way: the definitions given back before the failure stay so; "
                                : "the undo failed and changed nothing: no definition was given back; ") +
               rtl::adviceText(summary.Advice(), some, "undo");
    }
    // Changed also tells adviceText whether the database was left partly changed.
    const std::string advice = rtl::adviceText(summary.Advice(), summary.Changed(), "job");
    return summary.Changed() ? "the columns altered before the error stay altered; " + advice
                             : "nothing was changed; " + advice;
}

}  // namespace

// The header line holds the database, the state, a dry-run note and the elapsed time. Then one
// indented line per column and one per copy follows.
std::string summaryText(const AlterSummary& summary) {
    std::string text = summary.Database() + ": " + summary.State();
    if (summary.DryRun()) text += " (dry run, nothing changed)";
    text += ", " + rtl::secondsText(summary.Seconds()) + "\n";
    for (const ColumnReport& c : summary.Columns()) text += "  " + rtl::cp1251ToUtf8(columnLine(c, summary.DryRun())) + "\n";
    for (const CopyReport& c : summary.Copies()) text += "  copy: " + copyLine(c) + "\n";
    // An undo that succeeded without finding any copy says so, since it has no copy lines to
    // print.
    if (summary.Undo() && summary.Copies().empty() && summary.Ok()) text += "  no copy to undo from\n";
    if (summary.Error()) {
        text += "  stopped while " + summary.Step() + ": " + rtl::cp1251ToUtf8(rtl::oneLine(*summary.Error())) + "\n";
        text += "  " + afterFailure(summary) + "\n";
    }
    return text + rtl::displayLostLine();
}

std::string summaryJson(const AlterSummary& summary) {
    rtl::JsonWriter json;
    // beginRunJson opens the two enclosing levels that the last two closes on the final line end.
    rtl::beginRunJson(json, "alter", summary.Ok(), summary.Changed(), summary.DryRun());
    json.beginObject()
        .key("name").value(summary.Database())
        .key("state").value(summary.State())
        .key("seconds").seconds(summary.Seconds());
    rtl::failureJson(json, summary.Error(), summary.Step(), summary.Advice(), afterFailure(summary));
    json.key("columns").beginArray();
    for (const ColumnReport& c : summary.Columns()) {
        json.beginObject().key("table").value(c.table).key("column").value(c.column);
        json.key("before");
        // An empty definition, meaning it was not read, becomes JSON null rather than "".
        if (c.before.empty()) json.null(); else json.value(c.before);
        json.key("after");
        if (c.after.empty()) json.null(); else json.value(c.after);
        json.key("lossless");
        // With no count, lossless and values_lost are both null rather than false and 0.
        if (c.valuesLost) json.value(*c.valuesLost == 0); else json.null();
        json.key("values_lost");
        if (c.valuesLost) json.value(*c.valuesLost); else json.null();
        json.endObject();
    }
    json.endArray();
    json.key("copies").beginArray();
    for (const CopyReport& c : summary.Copies()) {
        json.beginObject().key("table").value(c.table).key("copy").value(c.copy);
        json.key("outcome").value(live::copyOutcomeName(c.outcome));
        json.endObject();
    }
    json.endArray().endObject().endArray().endObject();
    return json.text() + "\n";
}

std::vector<rtl::SystemLogLine> summaryLogLines(const AlterSummary& summary) {
    // Every fact goes into one log line joined by "; ", flagged as an error when the run failed.
    rtl::SystemLogLine line{.error = summary.Error().has_value(), .text = summary.Database() + ": " + summary.State()};
    if (summary.DryRun()) line.text += " (dry run)";
    // Unlike the text output, the column lines and the message are not passed through cp1251ToUtf8
    // here.
    for (const ColumnReport& c : summary.Columns()) line.text += "; " + columnLine(c, summary.DryRun());
    for (const CopyReport& c : summary.Copies()) line.text += "; copy: " + copyLine(c);
    line.text += "; " + rtl::secondsText(summary.Seconds());
    if (summary.Error()) {
        line.text += "; stopped while " + summary.Step() + ": " + rtl::oneLine(*summary.Error()) + "; " + afterFailure(summary);
    }
    return {line};
}

// The log lines are published whichever format is chosen for the text.
void reportRun(const AlterSummary& summary, bool json) {
    const std::string text = json ? summaryJson(summary) : summaryText(summary);
    rtl::publishRun("alter", text, summaryLogLines(summary));
}

}  // namespace alter
