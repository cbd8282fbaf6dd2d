#pragma once
// What alter found and did: each column's definition before and after (or, in a
// dry run, now and as the statement would make it, with the values that would not
// convert unchanged). Printed at the end of every run, as text, JSON or log lines.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "live/copy_outcome.h"
#include "rtl/failure_advice.h"
#include "rtl/system_log.h"

namespace alter {

struct ColumnReport {
    std::string table;
    std::string column;
    std::string before;  // empty: not read (the table or column is missing)
    std::string after;   // as read back after the run, also a failed one; in a dry run, as planned
    std::string planned;  // as its statement makes it
    bool altered = false;                 // its statement went through
    std::optional<std::uint64_t> valuesLost;  // dry run: values that would change
};

// What became of the copy of one table kept before its first ALTER.
using CopyOutcome = live::CopyOutcome;

struct CopyReport {
    std::string table;    // "korisnik"
    std::string copy;     // "korisnik_before_alter"
    CopyOutcome outcome = CopyOutcome::Made;
};

class AlterSummary {
public:
    explicit AlterSummary(bool dryRun = false, bool undo = false) : dryRun_(dryRun), undo_(undo) {}

    void Begin(std::string database);
    void Reached(std::string step);  // where a failure stops, e.g. "altering korisnik.brgar"
    ColumnReport& Column(const std::string& table, const std::string& column);  // added on first use
    void Copy(CopyReport report);  // a table's later report replaces its earlier one
    void Finish();
    void Fail(std::string message, rtl::Advice advice = {});  // when a database is open

    bool DryRun() const { return dryRun_; }
    bool Undo() const { return undo_; }  // the run puts the copies back instead of altering
    const std::vector<CopyReport>& Copies() const { return copies_; }
    bool Started() const { return started_; }
    bool Ok() const { return started_ && finished_ && !error_; }
    bool Changed() const;
    const std::string& Database() const { return database_; }
    const std::vector<ColumnReport>& Columns() const { return columns_; }
    const std::optional<std::string>& Error() const { return error_; }
    const rtl::Advice& Advice() const { return advice_; }
    const std::string& Step() const { return step_; }
    double Seconds() const { return seconds_; }
    // "updated", "up-to-date", "pending", "failed"; an undo: "undone", "to-undo",
    // "nothing-to-undo"
    std::string State() const;

private:
    bool dryRun_;
    bool undo_;
    bool started_ = false;
    bool open_ = false;
    bool finished_ = false;
    std::string database_;
    std::string step_;
    std::optional<std::string> error_;
    rtl::Advice advice_;
    std::vector<ColumnReport> columns_;
    std::vector<CopyReport> copies_;
    std::chrono::steady_clock::time_point begun_;
    double seconds_ = 0;
};

std::string summaryText(const AlterSummary& summary);
std::string summaryJson(const AlterSummary& summary);
std::vector<rtl::SystemLogLine> summaryLogLines(const AlterSummary& summary);
void reportRun(const AlterSummary& summary, bool json);

// "made", "definitions-restored", ...

}  // namespace alter
