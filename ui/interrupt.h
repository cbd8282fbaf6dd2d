#pragma once
// SIGINT, SIGTERM and SIGHUP while the job runs are only noted: the job stops at its
// next wait on the server or its next statement and unwinds like a failed run, so the
// summary (text or JSON) and the system log line are still written and the exit code
// is 1. Instead of an error box the run ends with one line on standard error,
// "<title>: interrupted; start it again to finish the update", after a line break
// that finishes a progress line still open on the terminal. A signal outside the job,
// or a second one while the job unwinds, ends the program at once with that line.
//
// The job may run on a thread of its own (the desktop's): a signal taken by another
// thread wakes the job's thread, whose wait on the server then ends at once.
#include <string>

namespace ui {

void InstallInterruptHandlers(const std::string& title);

// The console presentation says whether its progress line is open on standard error.
void SetProgressLineOpen(bool open) noexcept;

// Whether the job is running: only then is a signal noted instead of ending at once.
void SetJobRunning(bool running) noexcept;

// Called on the job's own thread when it starts (a noted signal wakes that thread)
// and when it ends.
void SetJobThread(bool thisThread) noexcept;

// Wakes the job's thread from a wait, so that it sees a noted interruption now.
void WakeJob() noexcept;

// The line an interrupted job ends with, written once it has unwound.
void WriteInterruptedLine() noexcept;

}  // namespace ui
