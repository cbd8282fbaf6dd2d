#pragma once
// A signal that asks the run to stop (SIGINT, SIGTERM, SIGHUP) is only noted by its
// handler; the run sees it at its next wait on the server or before its next
// statement and unwinds like any failure, so that its summary is still written.
// The job may run on a thread of its own: the note is read there and written by
// whichever thread takes the signal.
#include <string>

namespace rtl {

// Not a signal: the desktop the run's window was on went away (its X server
// ended or dropped the connection). The run ends as if interrupted.
inline constexpr int kDisplayLost = -1;

// Safe inside a signal handler and from any thread: it only stores the number.
void noteInterruption(int signal) noexcept;

// The signal noted, 0 while none was (and on a thread inside an
// UninterruptedScope).
int interruptingSignal() noexcept;

// The signal noted, whatever the scope: for the signal handler, which ends the
// program at a second one.
int notedSignal() noexcept;

// While it lives, the thread's exchanges with the server go on after a noted signal:
// for what a run must still do on its way out, such as freeing a lock row that
// other nodes would otherwise wait for. A second signal still ends the program.
class UninterruptedScope {
public:
    UninterruptedScope() noexcept;
    ~UninterruptedScope();
    UninterruptedScope(const UninterruptedScope&) = delete;
    UninterruptedScope& operator=(const UninterruptedScope&) = delete;

private:
    bool outer_;
};

// "SIGTERM" and the like, or "the loss of the display", for the run's error message.
std::string signalName(int signal);

// The run's window was given up: its display went away or stopped answering.
// The summary says so; the run itself goes on as on the console.
void noteDisplayLost() noexcept;
bool displayLost() noexcept;

}  // namespace rtl
