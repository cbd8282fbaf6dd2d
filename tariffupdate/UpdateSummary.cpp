/*
 * Keeps one DatabaseSummary per database, appended by Begin; only the last one takes reports, and
 * only while open_ is set, so every reporting call between Finish or Fail and the next Begin is
 * ignored. changedSomething is set only outside a dry run: when a write step is left for another
 * step or finished, or when a write-back, insert, staging drop or undo reports a change.
 * rowsFound_ and codesWritten_ are per-database merge tallies that Begin and MergeStarts clear;
 * they feed rowsNotInList and codesUpdated. stateOf and stateName turn a finished summary into the
 * result the report names.
 */
#include "tariffupdate/UpdateSummary.h"

#include <algorithm>
#include <utility>

namespace tariffupdate {
namespace {

// Steps whose statements change the database; reaching the next step means the
// server took them. The undo's row pass counts what it changed itself (UndoRows).
bool writes(Step step) {
    // Merge and DropStaging are not listed: their changes are credited by RowWritten, CodeAdded
    // and StagingDropped, which know whether the server actually changed anything.
    return step == Step::CreateStaging || step == Step::Copy || step == Step::LoadList || step == Step::Extend ||
           step == Step::Keep2019 || step == Step::Record || step == Step::DropColumns;
}

// The findings after which StagingDropped counts a dropped staging table as a change.
bool hasStaging(const std::optional<Finding>& found) {
    return found == Finding::NeedsUpdate || found == Finding::Unfinished || found == Finding::Unmerged;
}

}  // namespace

// An error, or no finding at all, is Failed; findings that lead to work get a dry-run name or a
// done name. For example NeedsUpdate gives Pending in a dry run and Updated otherwise.
DatabaseState stateOf(const DatabaseSummary& database, bool dryRun) {
    if (database.error || !database.found) return DatabaseState::Failed;
    switch (*database.found) {
    case Finding::Absent: return DatabaseState::Absent;
    case Finding::UpToDate: return DatabaseState::UpToDate;
    case Finding::NeedsUpdate: return dryRun ? DatabaseState::Pending : DatabaseState::Updated;
    case Finding::Unfinished:
    case Finding::Unmerged: return dryRun ? DatabaseState::Unfinished : DatabaseState::Resumed;
    case Finding::NoTarifi: return DatabaseState::Failed;
    case Finding::UpdateToUndo: return dryRun ? DatabaseState::ToUndo : DatabaseState::Undone;
    case Finding::NothingToUndo: return DatabaseState::NothingToUndo;
    case Finding::Finished: return DatabaseState::UpToDate;
    case Finding::Unrecorded:
    case Finding::UndoUnfinished:
    case Finding::Damaged: return DatabaseState::Failed;
    }
    // Reached only for a value outside the enumerators.
    return DatabaseState::Failed;
}

std::string_view stateName(DatabaseState state) {
    switch (state) {
    case DatabaseState::Absent: return "absent";
    case DatabaseState::UpToDate: return "up-to-date";
    case DatabaseState::Pending: return "pending";
    case DatabaseState::Unfinished: return "unfinished";
    case DatabaseState::Updated: return "updated";
    case DatabaseState::Resumed: return "resumed";
    case DatabaseState::Failed: return "failed";
    case DatabaseState::ToUndo: return "to-undo";
    case DatabaseState::Undone: return "undone";
    case DatabaseState::NothingToUndo: return "nothing-to-undo";
    }
    return "failed";
}

// Null once the database was finished or failed, which is how every reporting method turns into a
// no-op.
DatabaseSummary* UpdateSummary::current() { return open_ ? &databases_.back() : nullptr; }

void UpdateSummary::Begin(std::string database) {
    // Closing first records the seconds of a database that was never finished or failed.
    closeCurrent();
    databases_.emplace_back();
    databases_.back().name = std::move(database);
    open_ = true;
    started_ = std::chrono::steady_clock::now();
    // Unset until RowsBeforeMerge is called again, so an earlier database's row count never feeds
    // this one's rowsNotInList.
    rowsBeforeMerge_.reset();
    rowsFound_ = 0;
    codesWritten_.clear();
}

void UpdateSummary::Reached(Step step) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    // Judged on the step being left, since reaching the next step means the server took its
    // statements: Reached(Copy) after CreateStaging marks a change, Reached(Checks) after Lock
    // does not.
    if (writes(db->step) && !dryRun_) db->changedSomething = true;
    db->step = step;
}

void UpdateSummary::Found(Finding finding) {
    if (DatabaseSummary* db = current()) db->found = finding;
}

void UpdateSummary::ListCodesMerged(std::uint64_t merged, std::uint64_t listed) {
    if (DatabaseSummary* db = current()) {
        db->listCodesMerged = merged;
        db->listCodes = listed;
    }
}

void UpdateSummary::TextCharset(std::string charset, std::string why) {
    if (DatabaseSummary* db = current()) {
        db->textCharset = std::move(charset);
        db->textCharsetWhy = std::move(why);
    }
}

void UpdateSummary::ColumnsAdded(const std::vector<std::string>& columns) {
    if (DatabaseSummary* db = current()) db->columnsAdded = columns;
}

void UpdateSummary::HeldWithTarifi(std::string tables) {
    if (DatabaseSummary* db = current()) db->heldWithTarifi = std::move(tables);
}

void UpdateSummary::GeneratedColumns(std::vector<std::string> columns) {
    if (DatabaseSummary* db = current()) db->generatedColumns = std::move(columns);
}

void UpdateSummary::RowIdentity(mysql::TableIdentity identity) {
    if (DatabaseSummary* db = current()) db->identity = std::move(identity);
}

// Without this call rowsBeforeMerge_ stays unset and CodeMerged never works out rowsNotInList.
void UpdateSummary::RowsBeforeMerge(std::uint64_t rows) { rowsBeforeMerge_ = rows; }

void UpdateSummary::MergeStarts(std::uint64_t codes) {
    if (DatabaseSummary* db = current()) {
        db->codesToMerge = codes;
        db->codesMerged = 0;
    }
    // Cleared again so rows found before a walk starts are not counted in it.
    rowsFound_ = 0;
    codesWritten_.clear();
}

// Only the total is kept; the code itself is not recorded.
void UpdateSummary::CodeLookedUp(std::string_view /*code*/, std::uint64_t rowsFound) { rowsFound_ += rowsFound; }

void UpdateSummary::RowWritten(std::string_view code, const std::vector<std::string>& setColumns,
                               std::uint64_t rowsMatched) {
    DatabaseSummary* db = current();
    // No columns means no statement went out, so nothing is counted, not even the code.
    if (db == nullptr || setColumns.empty()) return;
    const auto sets = [&](std::string_view column) {
        return std::find(setColumns.begin(), setColumns.end(), column) != setColumns.end();
    };
    db->rowsUpdated += rowsMatched;
    if (sets("stapka")) db->rowsNewRate += rowsMatched;
    if (sets("em")) db->rowsNewUnit += rowsMatched;
    if (sets("ddv")) db->rowsNewVat += rowsMatched;
    // The set counts each code once: three write-backs of one code add 3 to rowsUpdated but 1 to
    // codesUpdated.
    if (codesWritten_.emplace(code).second) ++db->codesUpdated;
    if (!dryRun_) db->changedSomething = true;
}

void UpdateSummary::CodeAdded(std::uint64_t rowsInserted) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->codesAdded += rowsInserted;
    if (!dryRun_ && rowsInserted > 0) db->changedSomething = true;
}

void UpdateSummary::MergeResumed(std::uint64_t codes, std::string code, std::uint64_t rowsFound) {
    rowsFound_ += rowsFound;
    if (DatabaseSummary* db = current()) {
        // The codes merged before the mark are added so CodeMerged can still reach codesToMerge:
        // with 100 codes and 40 before the mark, 60 CodeMerged calls bring codesMerged to 100.
        db->codesMerged += codes;
        db->codesMergedBefore = codes;
        db->resumedAt = std::move(code);
    }
}

void UpdateSummary::CodeMerged() {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    ++db->codesMerged;
    // Once every code was looked up, the rows no lookup found are those whose code
    // is not in the list; codes added by this walk were not there before it.
    if (db->codesMerged == db->codesToMerge && rowsBeforeMerge_) {
        // Clamped at zero so the unsigned subtraction cannot wrap: 120 rows before and 115 found
        // give 5, while 130 found give 0.
        db->rowsNotInList = *rowsBeforeMerge_ > rowsFound_ ? *rowsBeforeMerge_ - rowsFound_ : 0;
    }
}

void UpdateSummary::MergeStoppedAt(std::string_view code, std::uint64_t position) {
    DatabaseSummary* db = current();
    // Later failures keep the first code and position.
    if (db == nullptr || db->stoppedCode) return;
    db->stoppedCode = std::string(code);
    db->stoppedPosition = position;
}

void UpdateSummary::TwinCode(std::string_view code, std::uint64_t position) {
    // The summary names the first few; the run stops at the first.
    constexpr std::size_t kNamed = 5;
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    // The post-increment makes only the first twin code record the stop; later ones only raise the
    // count.
    if (db->twinCodes++ == 0) MergeStoppedAt(code, position);
    if (db->firstTwinCodes.size() < kNamed) db->firstTwinCodes.emplace_back(code);
}

void UpdateSummary::StagingDropped() {
    DatabaseSummary* db = current();
    // Without tarifi, only a staging table an earlier start left is dropped.
    if (db == nullptr || !(hasStaging(db->found) || db->found == Finding::NoTarifi)) return;
    // Also set in a dry run, where it tells the summary that the drop would be sent.
    db->stagingDropped = true;
    if (!dryRun_) db->changedSomething = true;
}

void UpdateSummary::Copy(CopyOutcome outcome, std::string table) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->copy = outcome;
    db->copyTable = std::move(table);
}

void UpdateSummary::RunRecordFound(std::string state, std::string run, std::string started, std::string ended) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->recordState = std::move(state);
    db->recordRun = std::move(run);
    db->recordStarted = std::move(started);
    db->recordEnded = std::move(ended);
}

void UpdateSummary::ChangedSince(std::uint64_t codesGone, std::vector<std::string> firstGone,
                                 std::uint64_t ratesChanged, std::vector<std::string> firstChanged) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->codesGoneSince = codesGone;
    db->firstCodesGone = std::move(firstGone);
    db->ratesChangedSince = ratesChanged;
    db->firstRatesChanged = std::move(firstChanged);
}

void UpdateSummary::UndoRows(std::uint64_t restored, std::uint64_t removed, std::uint64_t kept,
                             std::vector<std::string> firstKept) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->undoRowsRestored = restored;
    db->undoRowsRemoved = removed;
    db->undoRowsKept = kept;
    db->firstKeptCodes = std::move(firstKept);
    // Only rows actually restored or removed count as a change; kept rows leave the table as it
    // was.
    if (!dryRun_ && restored + removed > 0) db->changedSomething = true;
}

void UpdateSummary::UndoReferenced(std::uint64_t kept, std::vector<std::string> firstKept) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->undoRowsReferenced = kept;
    db->firstReferencedCodes = std::move(firstKept);
}

void UpdateSummary::UndoStopped() {
    if (DatabaseSummary* db = current()) db->undoStopped = true;
}

void UpdateSummary::UndoColumnsDropped() {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->undoColumnsDropped = true;
    if (!dryRun_) db->changedSomething = true;
}

void UpdateSummary::Finish() {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    // The last step is credited here, since no later Reached will confirm it.
    if (writes(db->step) && !dryRun_) db->changedSomething = true;
    db->finished = true;
    closeCurrent();
}

// finished stays false, so Ok is false; the step reached is not credited as a change, because its
// statements may not have gone through.
void UpdateSummary::Fail(std::string message, rtl::Advice advice) {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    db->error = std::move(message);
    db->advice = std::move(advice);
    closeCurrent();
}

void UpdateSummary::closeCurrent() {
    DatabaseSummary* db = current();
    if (db == nullptr) return;
    // Measured from Begin, so it covers the checks as well as the writes.
    db->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    open_ = false;
}

bool UpdateSummary::Ok() const {
    // False when no database was begun, so an empty run is not reported as a success.
    return !databases_.empty() && std::all_of(databases_.begin(), databases_.end(), [](const DatabaseSummary& db) {
        return db.finished && !db.error;
    });
}

bool UpdateSummary::Changed() const {
    return std::any_of(databases_.begin(), databases_.end(),
                       [](const DatabaseSummary& db) { return db.changedSomething; });
}

}  // namespace tariffupdate
