#pragma once
// What became of a table's kept copy, as both programs' summaries report it: the
// outcome's name in the JSON summary and the words both programs use alike.
#include <string>
#include <string_view>

namespace live {

enum class CopyOutcome {
    None,        // nothing to say: no change here, and no copy of ours
    ToMake,      // a dry run: the run would copy the table first
    Made,        // copied before the run's first change to it
    Kept,        // a copy made before this run stays
    Skipped,     // no copy: --no-backup, or the setting
    Missing,     // the change had begun without a copy: none can hold the table as it was
    Compared,    // an undo: the copy said what the run changed, and stays
    ToRestore,   // an undo's dry run: would give the columns their definitions in the copy back
    Restored,    // an undo: the columns have their definitions in the copy again (ALTER; rows stay)
    NotOurs,     // an undo: the table under the copy's name is not a copy of ours
    Incomplete,  // an undo: the copy of ours was cut short by a run that stopped
};

// "to-make", "made", "not-ours", ...: the JSON summary's name of the outcome.
std::string_view copyOutcomeName(CopyOutcome outcome);

// The summary's words for an outcome both programs tell alike, of `table` and its
// copy `copy`, by the program `program` whose run is a `job` ("update"); empty for
// the outcomes each program words its own way.
std::string sharedCopyText(CopyOutcome outcome, std::string_view table, std::string_view copy, std::string_view job,
                           std::string_view program);

}  // namespace live
