#include "ui/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <array>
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
volatile sig_atomic_t progressLineOpen = 0;
volatile sig_atomic_t jobRunning = 0;
volatile sig_atomic_t errorShown = 0;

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
    if (progressLineOpen != 0) writeAll("\n", 1);
    writeAll(interruptLine.data(), interruptLineLength);
}

extern "C" void onInterrupt(int signal) {
    const bool first = rtl::notedSignal() == 0;
    if (jobRunning != 0 && first) {
        rtl::noteInterruption(signal);  // the job unwinds to its summary
        return;
    }
    if (errorShown != 0) {
        if (!first) ::_exit(1);  // its line is written already
        rtl::noteInterruption(signal);  // the error closes; the summary follows
        if (progressLineOpen != 0) writeAll("\n", 1);
        writeAll(errorShownLine.data(), errorShownLineLength);
        return;
    }
    writeInterruptedLine();
    ::_exit(1);
}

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
}

void SetProgressLineOpen(bool open) noexcept { progressLineOpen = open ? 1 : 0; }

void SetJobRunning(bool running) noexcept { jobRunning = running ? 1 : 0; }

void WriteInterruptedLine() noexcept { writeInterruptedLine(); }

void SetErrorShown() noexcept { errorShown = 1; }

}  // namespace ui
