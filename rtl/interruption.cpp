#include "rtl/interruption.h"

#include <signal.h>

namespace rtl {
namespace {

volatile sig_atomic_t noted = 0;

}  // namespace

void noteInterruption(int signal) noexcept { noted = signal; }

int interruptingSignal() noexcept { return noted; }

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
