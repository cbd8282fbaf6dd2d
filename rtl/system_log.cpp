#include "rtl/system_log.h"

#include <syslog.h>

#include "rtl/control_text.h"
#include "rtl/cp1251.h"

namespace rtl {

void writeSystemLog(const std::string& program, const std::vector<SystemLogLine>& lines) {
    // openlog keeps the pointer: the name must outlive closelog.
    const std::string ident = program;
    openlog(ident.c_str(), LOG_PID, LOG_USER);
    for (const SystemLogLine& line : lines) {
        const std::string entry = cappedLogEntry(cp1251ToUtf8(escapedControls(line.text)));
        syslog(line.error ? LOG_WARNING : LOG_INFO, "%s", entry.c_str());
    }
    closelog();
}

}  // namespace rtl
