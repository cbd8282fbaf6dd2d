#pragma once
// What a run reports to its summary, in the order a real run reports it, for the
// tests to build a summary from.
#include <string>
#include <string_view>
#include <vector>

#include "tariffupdate/UpdateSummary.h"

namespace summary_test {

// A database whose checks found it so, and that the run leaves at that.
inline void checkedOnly(tariffupdate::UpdateSummary& summary, const std::string& database,
                        tariffupdate::Finding finding) {
    summary.Begin(database);
    summary.Found(finding);
    summary.Finish();
}

// A code the merge finds in one row and writes back with these columns changed.
inline void mergeOneRow(tariffupdate::UpdateSummary& summary, std::string_view code,
                        const std::vector<std::string>& changedColumns) {
    summary.CodeLookedUp(code, 1);
    summary.RowWritten(code, changedColumns, 1);
    summary.CodeMerged();
}

}  // namespace summary_test
