#include "rtl/interruption.h"

#include <signal.h>

#include <atomic>

namespace rtl {
namespace {

// Lock-free atomics: safe in a signal handler and between threads.
std::atomic<int> noted{0};
std::atomic<bool> displayGivenUp{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
// Per thread: the scope that lets a thread's exchanges go on after a signal.
thread_local bool uninterrupted = false;

}  // namespace

void noteInterruption(int signal) noexcept { noted.store(signal); }

int interruptingSignal() noexcept { return uninterrupted ? 0 : noted.load(); }

int notedSignal() noexcept { return noted.load(); }

UninterruptedScope::UninterruptedScope() noexcept : outer_(uninterrupted) { uninterrupted = true; }

UninterruptedScope::~UninterruptedScope() { uninterrupted = outer_; }

std::string signalName(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case kDisplayLost: return "the loss of the display";
    }
    return "signal " + std::to_string(signal);
}

void noteDisplayLost() noexcept { displayGivenUp.store(true); }

bool displayLost() noexcept { return displayGivenUp.load(); }

}  // namespace rtl
