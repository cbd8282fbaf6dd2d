#include "ui/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "rtl/interruption.h"

namespace ui {
namespace {

// Filled before the handlers are installed; the handler reads it and writes nothing else.
std::array<char, 256> interruptLine{};
std::size_t interruptLineLength = 0;
std::array<char, 256> errorShownLine{};
std::size_t errorShownLineLength = 0;
std::atomic<bool> progressLineOpen{false};
std::atomic<bool> jobRunning{false};
std::atomic<bool> errorShown{false};
// The job's thread while it runs, else 0.
std::atomic<pthread_t> jobThread{};
int wakeSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<pthread_t>::is_always_lock_free,
              "read in a signal handler");

void writeAll(const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t wrote = ::write(STDERR_FILENO, text, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        text += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
}

void writeInterruptedLine() {
    if (progressLineOpen) writeAll("\n", 1);
    writeAll(interruptLine.data(), interruptLineLength);
}

void wakeJobThread() {
    const pthread_t job = jobThread.load();
    if (job != pthread_t{} && wakeSignal != 0 && !pthread_equal(job, pthread_self())) {
        const int savedErrno = errno;
        ::pthread_kill(job, wakeSignal);
        errno = savedErrno;
    }
}

extern "C" void onInterrupt(int signal) {
    const bool first = rtl::notedSignal() == 0;
    if (jobRunning && first) {
        rtl::noteInterruption(signal);  // the job unwinds to its summary
        wakeJobThread();                // the thread that took the signal may be another one
        return;
    }
    if (errorShown) {
        if (!first) ::_exit(1);  // its line is written already
        rtl::noteInterruption(signal);  // the error closes; the summary follows
        if (progressLineOpen) writeAll("\n", 1);
        writeAll(errorShownLine.data(), errorShownLineLength);
        return;
    }
    writeInterruptedLine();
    ::_exit(1);
}

// Its only work is to end the job thread's wait (EINTR); the wait then reads the note.
extern "C" void onWake(int /*signal*/) {}

void keep(const std::string& line, std::array<char, 256>& kept, std::size_t& length) {
    length = std::min(line.size(), kept.size());
    std::memcpy(kept.data(), line.data(), length);
}

}  // namespace

void InstallInterruptHandlers(const std::string& title, const std::string& job) {
    keep(title + ": interrupted; start it again to finish the " + job + "\n", interruptLine, interruptLineLength);
    keep(title + ": interrupted while the error was shown; the summary says what to do\n", errorShownLine,
         errorShownLineLength);

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigfillset(&action.sa_mask);  // one handler at a time: the line is written once
    // No SA_RESTART: a wait on the server returns at once with EINTR.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);

    // A real-time signal nothing else in the process uses.
    wakeSignal = SIGRTMIN + 3;
    struct sigaction wake {};
    wake.sa_handler = onWake;
    sigemptyset(&wake.sa_mask);
    ::sigaction(wakeSignal, &wake, nullptr);
}

void SetProgressLineOpen(bool open) noexcept { progressLineOpen = open; }

void SetJobRunning(bool running) noexcept { jobRunning = running; }

void SetJobThread(bool thisThread) noexcept { jobThread = thisThread ? pthread_self() : pthread_t{}; }

void WakeJob() noexcept { wakeJobThread(); }

void WriteInterruptedLine() noexcept { writeInterruptedLine(); }

void SetErrorShown() noexcept { errorShown = true; }

}  // namespace ui
