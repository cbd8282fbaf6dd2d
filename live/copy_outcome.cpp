/*
 * Turns a CopyOutcome into the name the JSON summary uses. For five outcomes it also gives the
 * words both programs share, and it leaves the rest to each program's own wording.
 */
#include "live/copy_outcome.h"

namespace live {

std::string_view copyOutcomeName(CopyOutcome outcome) {
    switch (outcome) {
    case CopyOutcome::None: return "none";
    case CopyOutcome::ToMake: return "to-make";
    case CopyOutcome::Made: return "made";
    case CopyOutcome::Kept: return "kept";
    case CopyOutcome::Skipped: return "skipped";
    case CopyOutcome::Missing: return "missing";
    case CopyOutcome::Compared: return "compared";
    case CopyOutcome::ToRestore: return "definitions-to-restore";
    case CopyOutcome::Restored: return "definitions-restored";
    case CopyOutcome::NotOurs: return "not-ours";
    case CopyOutcome::Incomplete: return "incomplete";
    }
    // Reached only for a value outside the enumerators, such as a cast integer, which is named
    // like None.
    return "none";
}

std::string sharedCopyText(CopyOutcome outcome, std::string_view table, std::string_view copy, std::string_view job,
                           std::string_view program) {
    const std::string t(table), c(copy), j(job), p(program);
    switch (outcome) {
    case CopyOutcome::ToMake: return t + " to be copied first to " + c;
    case CopyOutcome::Made: return t + " as it was before the " + j + " kept in " + c + " (drop it once the " + j + " is checked)";
    case CopyOutcome::Skipped: return "no copy of " + t + " kept (no-backup)";
    case CopyOutcome::NotOurs: return "the table " + c + " is not a copy made by " + p + ": left alone";
    case CopyOutcome::Incomplete: return "the copy " + c + " was cut short by a run that stopped: left alone";
    // None, Kept, Missing, Compared, ToRestore and Restored give an empty string, so each program
    // supplies its own words for them.
    default: return "";
    }
}

}  // namespace live
