#include "mysql/settings/password_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "rtl/exception.h"

namespace mysql {
namespace {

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
        echoOff_ = ::tcsetattr(in_, TCSAFLUSH, &quiet) == 0;
    }
    ~Terminal() {
        if (echoOff_) ::tcsetattr(in_, TCSAFLUSH, &saved_);
        close();
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void write(const std::string& text) const {
        if (::write(out_, text.data(), text.size()) < 0) { /* the prompt is a courtesy */ }
    }

    std::string readLine() const {
        std::string line;
        char c = 0;
        while (::read(in_, &c, 1) == 1 && c != '\n') line += c;
        if (!line.empty() && line.back() == '\r') line.pop_back();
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
};

}  // namespace

std::string askPasswordOnTerminal(const char* prompt) {
    const Terminal terminal;
    terminal.write(prompt);
    std::string password = terminal.readLine();
    terminal.write("\n");
    return password;
}

}  // namespace mysql
