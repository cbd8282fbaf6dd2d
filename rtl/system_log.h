#pragma once
// The system log (syslog, facility user): a run started by cron or over SSH leaves
// a trace there even when nobody reads its output.
#include <string>
#include <vector>

namespace rtl {

// Opens the log under the program's name, writes each line as its own entry
// (Windows-1251 text converted to UTF-8, control characters escaped, at most
// about 1 KiB kept: cappedLogEntry) and closes it again. Errors raise a
// warning-level entry, the rest an informational one.
struct SystemLogLine {
    bool error = false;
    std::string text;  // Windows-1251
};

void writeSystemLog(const std::string& program, const std::vector<SystemLogLine>& lines);

}  // namespace rtl
