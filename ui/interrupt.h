#pragma once
// SIGINT, SIGTERM and SIGHUP while the job runs are only noted: the job stops at its
// next wait on the server or its next statement and unwinds like a failed run, so the
// summary (text or JSON) and the system log line are still written and the exit code
// is 1. Instead of an error box the run ends with one line on standard error,
// "<title>: interrupted; start it again to finish the update", after a line break
// that finishes a progress line still open on the terminal. While the error of a
// job that stopped is shown (an error box, the console's wait for Enter; also the
// window left open once the user closed its box), a signal is noted too: the box
// closes and the run's summary is written, after the line
// "<title>: interrupted while the error was shown; the summary says what to do".
// A signal before the job, or a second one, ends the program at once.
//
// The job may run on a thread of its own (the desktop's): a signal taken by another
// thread wakes the job's thread, whose wait on the server then ends at once.
#include <string>

namespace ui {

// job: what a new start finishes, "update" or "alteration".
void InstallInterruptHandlers(const std::string& title, const std::string& job);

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

// From here on the error of a stopped job is shown: a signal closes it and the
// program ends with its summary.
void SetErrorShown() noexcept;

}  // namespace ui
