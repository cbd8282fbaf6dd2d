#pragma once
// What a tariff update found and did in each database. The run reports each step as
// it reaches it and what the server answered to each statement of the merge (rows
// matched by a write-back and the columns it set, rows inserted); nothing is counted
// afterwards from the tables. A dry run reports what the same statements would be.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "live/copy_outcome.h"
#include "mysql/identity_plan.h"
#include "rtl/failure_advice.h"

namespace tariffupdate {

// What the checks found in a database before anything was sent to change it.
enum class Finding {
    Absent,       // baza1 does not exist, or this account cannot see it
    UpToDate,     // tarifi has the 2020 columns and no update is unfinished
    NeedsUpdate,  // tarifi still lacks the 2020 columns
    Unfinished,   // an update stopped mid-way: tarifi has them, the staging table is left
    Unmerged,     // tarifi has them, codes of the list are not merged and the staging table is gone
    NoTarifi,     // the database has no table tarifi
    UpdateToUndo,  // an undo: the copy kept before the update is there, and tarifi has the 2020 columns
    NothingToUndo,  // an undo: no complete copy of ours, or tarifi has no update to undo
    Finished,       // the run record says the update finished: it is never merged again
    // tarifi has the 2020 columns, codes of the list are unmerged, and no run record
    // or staging table says whether an update stopped there or the application
    // changed a finished one: nothing is changed, the summary says what to run
    Unrecorded,
    UndoUnfinished,  // an undo stopped mid-way: a new --undo finishes it
    Damaged,         // an update stopped mid-way on a MyISAM tarifi that CHECK TABLE finds damaged
};

// Where a run is in one database; a failure stopped at the step last reached.
enum class Step {
    Settings, Login, Server, Lock, Checks, ClearStaging, CreateStaging, Copy, LoadList, Extend, LockTables, Keep2019,
    CountRows,
    Merge, DropStaging, Record,
    UndoLock, UndoRows, DropColumns,
};

// The result the summary, the JSON object and the system log name.
enum class DatabaseState { Absent, UpToDate, Pending, Unfinished, Updated, Resumed, Failed, ToUndo, Undone, NothingToUndo };

// What became of the copy of tarifi kept before the update.
using CopyOutcome = live::CopyOutcome;

struct DatabaseSummary {
    std::string name;
    std::optional<Finding> found;  // unset: the run stopped before the checks answered
    Step step = Step::Login;
    bool finished = false;
    std::optional<std::string> error;  // Windows-1251, as the error box shows it
    rtl::Advice advice;                // with an error: start again, or fix first
    bool changedSomething = false;     // a write step completed here
    // The connection's character set for the text written here, and why it is that one.
    std::optional<std::string> textCharset;
    std::string textCharsetWhy;

    std::uint64_t codesUpdated = 0;
    std::uint64_t rowsUpdated = 0;
    std::uint64_t rowsNewRate = 0;
    std::uint64_t rowsNewUnit = 0;
    std::uint64_t rowsNewVat = 0;
    std::uint64_t codesAdded = 0;
    std::uint64_t rowsNotInList = 0;  // known once the whole list was looked up
    std::vector<std::string> columnsAdded;
    // The tables the triggers on tarifi use, held with it ("baza.audit (written)").
    std::string heldWithTarifi;
    bool stagingDropped = false;
    // Read before anything else where tarifi has the 2020 columns: the codes of the
    // list that have a row with y2020 = 1, and the list's length.
    std::optional<std::uint64_t> listCodesMerged;
    std::uint64_t listCodes = 0;

    CopyOutcome copy = CopyOutcome::None;
    std::string copyTable;  // "tarifi_before_2020"
    // Dry run: the columns of tarifi the server generates, which the copy leaves to it,
    // and how the write-back would find rows of tarifi again, where that is worth
    // saying (no primary key, or one with columns it cannot compare).
    std::vector<std::string> generatedColumns;
    std::optional<mysql::TableIdentity> identity;

    // The run record as the start found it ("finished", ...; empty: none) and, for a
    // finished update, what the application changed since: listed codes without a
    // row with y2020 = 1, rows with y2020 = 1 whose rate is not the list's.
    std::string recordState;
    std::string recordRun;
    std::string recordStarted;
    std::string recordEnded;
    std::optional<std::uint64_t> codesGoneSince;
    std::vector<std::string> firstCodesGone;
    std::optional<std::uint64_t> ratesChangedSince;
    std::vector<std::string> firstRatesChanged;

    // An undo: rows given their values from before the update back, rows the update
    // had inserted removed, rows the application wrote since that the update had
    // changed or inserted (kept as the application left them), the 2020 columns.
    std::uint64_t undoRowsRestored = 0;
    std::uint64_t undoRowsRemoved = 0;
    std::uint64_t undoRowsKept = 0;
    std::vector<std::string> firstKeptCodes;
    std::uint64_t undoRowsReferenced = 0;  // inserted by the update, kept: another table refers to them
    std::vector<std::string> firstReferencedCodes;
    bool undoStopped = false;  // the row pass failed midway; the counts are what it had done
    bool undoColumnsDropped = false;

    std::uint64_t codesToMerge = 0;  // the merge walk's length and progress
    std::uint64_t codesMerged = 0;
    // A run that finishes a cut one: the list's codes that run's finished holds
    // merged (counted in codesMerged, never merged again), and the first code after them.
    std::uint64_t codesMergedBefore = 0;
    std::string resumedAt;
    // The code whose statement the merge stopped at, and its position in the walk
    // (from 1); a dry run's: the first code the run would stop at.
    std::optional<std::string> stoppedCode;
    std::uint64_t stoppedPosition = 0;
    // Dry run: the codes whose rows the write-back cannot tell apart, and the first few.
    std::uint64_t twinCodes = 0;
    std::vector<std::string> firstTwinCodes;
    double seconds = 0;
};

DatabaseState stateOf(const DatabaseSummary& database, bool dryRun);
std::string_view stateName(DatabaseState state);  // "up-to-date", "resumed", ...

class UpdateSummary {
public:
    explicit UpdateSummary(bool dryRun = false, bool undo = false) : dryRun_(dryRun), undo_(undo) {}

    // A database's part of the run starts: its clock runs from here. The
    // previous database must have been finished.
    void Begin(std::string database);
    void Reached(Step step);
    void Found(Finding finding);
    // How many of the list's codes a read found merged already.
    void ListCodesMerged(std::uint64_t merged, std::uint64_t listed);

    void TextCharset(std::string charset, std::string why);
    void ColumnsAdded(const std::vector<std::string>& columns);
    void HeldWithTarifi(std::string tables);
    void GeneratedColumns(std::vector<std::string> columns);
    void RowIdentity(mysql::TableIdentity identity);
    void RowsBeforeMerge(std::uint64_t rows);  // tarifi's row count before the merge walk
    void MergeStarts(std::uint64_t codes);
    // The walk goes on from a cut run's mark: `codes` codes before `code` are merged,
    // and tarifi holds `rowsFound` rows of them.
    void MergeResumed(std::uint64_t codes, std::string code, std::uint64_t rowsFound);
    void CodeLookedUp(std::string_view code, std::uint64_t rowsFound);
    // One write-back of a row of the code: the columns its SET named (none: nothing
    // was sent) and the rows the server said it matched. Answers may come after
    // later codes were looked up (statements go out ahead of their answers).
    void RowWritten(std::string_view code, const std::vector<std::string>& setColumns, std::uint64_t rowsMatched);
    void CodeAdded(std::uint64_t rowsInserted);
    void CodeMerged();
    // The merge stopped at a statement of this code (the first failure only).
    void MergeStoppedAt(std::string_view code, std::uint64_t position);
    // Dry run: a code whose rows the write-back cannot tell apart; the run would stop there.
    void TwinCode(std::string_view code, std::uint64_t position);
    void StagingDropped();
    void Copy(CopyOutcome outcome, std::string table);
    void RunRecordFound(std::string state, std::string run, std::string started, std::string ended);
    // A finished update: what the application changed since (counts, first codes).
    void ChangedSince(std::uint64_t codesGone, std::vector<std::string> firstGone, std::uint64_t ratesChanged,
                      std::vector<std::string> firstChanged);
    // An undo's plan, or what it did.
    void UndoRows(std::uint64_t restored, std::uint64_t removed, std::uint64_t kept, std::vector<std::string> firstKept);
    void UndoReferenced(std::uint64_t kept, std::vector<std::string> firstKept);
    void UndoStopped();
    void UndoColumnsDropped();

    void Finish();                   // the current database is done
    // The current database stopped at its step.
    void Fail(std::string message, rtl::Advice advice = {});

    bool DryRun() const { return dryRun_; }
    bool Undo() const { return undo_; }  // the run puts the copies back instead of updating
    const std::vector<DatabaseSummary>& Databases() const { return databases_; }
    bool Started() const { return !databases_.empty(); }  // a database's part of the run began
    bool Ok() const;       // every database reached was finished
    bool Changed() const;  // something was written to some database

private:
    DatabaseSummary* current();
    void closeCurrent();

    bool dryRun_;
    bool undo_;
    std::vector<DatabaseSummary> databases_;
    bool open_ = false;
    std::chrono::steady_clock::time_point started_;
    std::optional<std::uint64_t> rowsBeforeMerge_;
    std::uint64_t rowsFound_ = 0;
    std::unordered_set<std::string> codesWritten_;
};

}  // namespace tariffupdate
