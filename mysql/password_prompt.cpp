/*
 * Reads a password from the terminal with echo off. Terminal opens /dev/tty and turns echo off in
 * its constructor, then restores the saved settings and closes in its destructor.
 * askPasswordOnTerminal therefore only constructs it, writes the prompt and reads a line.
 */
#include "mysql/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "rtl/exception.h"

namespace mysql {
namespace {

// The terminal, closed and its echo restored however the reading ends.
class Terminal {
public:
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0 || ::tcgetattr(fd_, &saved_) != 0) {
            // The destructor does not run when the constructor throws, so the descriptor is closed
            // here.
            close();
            throw rtl::Exception("The password is to be asked for on the terminal, but there is none; "
                                 "give it in the settings or with -pPASSWORD");
        }
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Canonical mode lets the user edit the line before Enter. TCSAFLUSH discards input typed
        // before the prompt.
        quiet.c_lflag |= ICANON;
        ::tcsetattr(fd_, TCSAFLUSH, &quiet);
    }
    ~Terminal() {
        if (fd_ >= 0) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        close();
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void write(const std::string& text) const {
        if (::write(fd_, text.data(), text.size()) < 0) { /* the prompt is a courtesy */ }
    }

    std::string readLine() const {
        std::string line;
        char c = 0;
        while (::read(fd_, &c, 1) == 1 && c != '\n') line += c;
        // Drops the carriage return of a CR LF line end. Reading also stops at end of input or on
        // a failed read.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    termios saved_{};
};

}  // namespace

std::string askPasswordOnTerminal(const char* prompt) {
    const Terminal terminal;
    terminal.write(prompt);
    std::string password = terminal.readLine();
    // With echo off the user's Enter is not shown, so a newline is written to move the cursor on.
    terminal.write("\n");
    return password;
}

}  // namespace mysql
