#include "rtl/interruption.h"

#include <signal.h>

namespace rtl {
namespace {

volatile sig_atomic_t noted = 0;
thread_local bool uninterrupted = false;

}  // namespace

void noteInterruption(int signal) noexcept { noted = signal; }

int interruptingSignal() noexcept { return uninterrupted ? 0 : noted; }

int notedSignal() noexcept { return noted; }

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

}  // namespace rtl
