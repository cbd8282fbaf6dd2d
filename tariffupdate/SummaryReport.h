#pragma once
// The summary of a tariff update as the administrator reads it (standard output),
// as one JSON object (--json) and as system log lines. Text is Windows-1251 until
// it leaves: the terminal and JSON get UTF-8.
#include <string>
#include <vector>

#include "rtl/system_log.h"
#include "tariffupdate/UpdateSummary.h"

namespace tariffupdate {

// Where a failed run stopped, e.g. "merging the 2020 list into tarifi (code 12 of 9835)".
std::string stoppedAt(const DatabaseSummary& database);

// One block per database reached, UTF-8.
std::string summaryText(const UpdateSummary& summary);

// {"program": "tariffupdate", "ok": ..., "changed": ..., "dry_run": ..., "databases": [...]}
// followed by a line break.
std::string summaryJson(const UpdateSummary& summary);

// One line per database and its result.
std::vector<rtl::SystemLogLine> summaryLogLines(const UpdateSummary& summary);

// At the end of a run: the summary (or its JSON) on standard output, its lines to
// the system log.
void reportRun(const UpdateSummary& summary, bool json);

}  // namespace tariffupdate
