#include "mysql/settings/password_prompt.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "rtl/exception.h"
#include "rtl/secret.h"

namespace mysql {
namespace {

// While the prompt waits, SIGINT, SIGTERM and SIGHUP give the terminal its echo
// back and end the program with one line: nothing has started that a new start
// would have to finish. The handler reads only what is set before it is installed.
struct PromptInterruption {
    int terminal = -1;
    termios saved{};
    std::array<char, 160> line{};
    std::size_t lineLength = 0;
};
PromptInterruption interruption;

void writeAll(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t wrote = ::write(fd, text, length);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        text += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
}

extern "C" void onPromptInterrupted(int /*signal*/) {
    ::tcsetattr(interruption.terminal, TCSAFLUSH, &interruption.saved);
    writeAll(interruption.terminal, "\n", 1);
    writeAll(STDERR_FILENO, interruption.line.data(), interruption.lineLength);
    ::_exit(1);
}

constexpr int kPromptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The prompt's own handlers while it waits; the program's are back afterwards.
class PromptSignals {
public:
    PromptSignals(int terminal, const termios& saved) {
        interruption.terminal = terminal;
        interruption.saved = saved;
        const std::string line = std::string(program_invocation_short_name) + ": the password prompt was interrupted\n";
        interruption.lineLength = std::min(line.size(), interruption.line.size());
        std::memcpy(interruption.line.data(), line.data(), interruption.lineLength);
        struct sigaction action {};
        action.sa_handler = onPromptInterrupted;
        sigfillset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
            ::sigaction(kPromptSignals[i], &action, &previous_[i]);
        }
    }
    ~PromptSignals() {
        for (std::size_t i = 0; i < std::size(kPromptSignals); ++i) {
            ::sigaction(kPromptSignals[i], &previous_[i], nullptr);
        }
    }
    PromptSignals(const PromptSignals&) = delete;
    PromptSignals& operator=(const PromptSignals&) = delete;

private:
    struct sigaction previous_[std::size(kPromptSignals)] {};
};

// The controlling terminal, or else a terminal on standard input (the prompt then
// goes to standard error), as getpass() does; its echo is restored and what was
// opened closed however the reading ends.
class Terminal {
public:
    Terminal() : opened_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (opened_ >= 0) {
            in_ = out_ = opened_;
        } else if (::isatty(STDIN_FILENO) != 0) {
            in_ = STDIN_FILENO;
            out_ = STDERR_FILENO;
        }
        if (in_ < 0 || ::tcgetattr(in_, &saved_) != 0) {
            close();
            throw rtl::Exception("The password is to be asked for on the terminal, but there is none; "
                                 "give it in the settings or with -pPASSWORD");
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        signals_.emplace(in_, saved_);
        echoOff_ = ::tcsetattr(in_, TCSAFLUSH, &quiet) == 0;
    }
    ~Terminal() {
        if (echoOff_) ::tcsetattr(in_, TCSAFLUSH, &saved_);
        signals_.reset();
        close();
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void write(const std::string& text) const {
        if (::write(out_, text.data(), text.size()) < 0) { /* the prompt is a courtesy */ }
    }

    // Into a buffer of its own that is zeroed afterwards: a growing string would
    // leave copies of what was typed behind.
    std::string readLine() const {
        std::array<char, 1024> typed{};
        std::size_t length = 0;
        char c = 0;
        while (::read(in_, &c, 1) == 1 && c != '\n') {
            if (length < typed.size()) typed[length++] = c;
        }
        c = 0;
        if (length > 0 && typed[length - 1] == '\r') --length;
        std::string line(typed.data(), length);
        rtl::zeroSecret(typed.data(), typed.size());
        return line;
    }

private:
    void close() {
        if (opened_ >= 0) ::close(opened_);
        opened_ = -1;
    }

    int opened_;
    int in_ = -1;
    int out_ = -1;
    termios saved_{};
    bool echoOff_ = false;
    std::optional<PromptSignals> signals_;
};

}  // namespace

std::string askPasswordOnTerminal(const char* prompt) {
    const Terminal terminal;
    terminal.write(prompt);
    rtl::holdingSecret();
    std::string password = terminal.readLine();
    terminal.write("\n");
    return password;
}

}  // namespace mysql
