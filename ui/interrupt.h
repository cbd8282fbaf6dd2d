#pragma once
// SIGINT, SIGTERM and SIGHUP end a run at once with one line on standard error,
// "<title>: interrupted; start it again to finish the update", and exit code 1, on
// the console and on the desktop alike. A progress line still open on the terminal
// is finished with a line break first. The handler only writes and ends the process,
// both safe inside a signal handler: what the server has done stays done, the server
// ends the connection (and frees its lock), and the next start finishes the job.
#include <string>

namespace ui {

void InstallInterruptHandlers(const std::string& title);

// The console presentation says whether its progress line is open on standard error.
void SetProgressLineOpen(bool open) noexcept;

}  // namespace ui
