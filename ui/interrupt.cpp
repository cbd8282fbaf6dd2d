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
std::atomic<bool> progressLineOpen{false};
std::atomic<bool> jobRunning{false};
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
    if (jobRunning && rtl::interruptingSignal() == 0) {
        rtl::noteInterruption(signal);  // the job unwinds to its summary
        wakeJobThread();                // the thread that took the signal may be another one
        return;
    }
    writeInterruptedLine();
    ::_exit(1);
}

// Its only work is to end the job thread's wait (EINTR); the wait then reads the note.
extern "C" void onWake(int /*signal*/) {}

}  // namespace

void InstallInterruptHandlers(const std::string& title) {
    const std::string line = title + ": interrupted; start it again to finish the update\n";
    interruptLineLength = std::min(line.size(), interruptLine.size());
    std::memcpy(interruptLine.data(), line.data(), interruptLineLength);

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

}  // namespace ui
