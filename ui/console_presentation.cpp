#include "ui/console_presentation.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "rtl/control_text.h"
#include "rtl/cp1251.h"
#include "rtl/interruption.h"
#include "ui/form.h"
#include "ui/interrupt.h"

namespace ui {
namespace {

// One line: the caption, the form's status, the visible labels' texts and
// each visible bar's position out of its maximum (or "*" for the position, to
// tell what else the line says).
std::string ProgressText(const Form& form, bool positions = true) {
    std::string text = form.Caption();
    const std::string status = form.StatusText ? form.StatusText() : "";
    if (!status.empty()) text += "  " + status;
    for (const auto& control : form.Controls()) {
        if (!control->Visible()) continue;
        // Before the job says anything, a label holds its own name ("Label1") and the
        // bar stands at 0: neither tells the administrator anything yet.
        if (const auto* label = dynamic_cast<const Label*>(control.get())) {
            if (label->Caption() != label->Name()) text += "  " + label->Caption();
        } else if (const auto* bar = dynamic_cast<const ProgressBar*>(control.get())) {
            if (bar->Position() == 0) continue;
            text += "  " + (positions ? std::to_string(bar->Position()) : std::string("*")) + "/" +
                    std::to_string(bar->Max());
        }
    }
    return rtl::cp1251ToUtf8(text);
}

// The terminal's width in columns, 0 when it does not say.
int TerminalColumns(int fd) {
    winsize size{};
    return ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

// At most columns - 1 characters of UTF-8 text (one column each): a line that
// reached the last column would wrap on some terminals, and "\r" would then
// redraw only its second half.
std::string FittedTo(const std::string& utf8, int columns) {
    if (columns <= 1) return utf8;
    int characters = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const bool startsCharacter = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters == columns) return utf8.substr(0, i);
    }
    return utf8;
}

std::string WithUnixLineBreaks(const std::string& text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

}  // namespace

ConsolePresentation::ConsolePresentation(int inputFd, int errorFd)
    : inputFd_(inputFd), errorFd_(errorFd), progressShown_(isatty(errorFd) == 1) {}

ConsolePresentation::~ConsolePresentation() { FinishLine(); }

void ConsolePresentation::ShowForm(Form& form) {
    form_ = &form;
    DrawProgress();
}

void ConsolePresentation::FormChanged(Form& form, Control* /*control*/) {
    if (&form == form_) DrawProgress();
}

void ConsolePresentation::RunLoop() {
    // The console window is active as soon as it is shown.
    if (form_ != nullptr && !quitRequested_) form_->HandleActivation();
    if (!quitRequested_) WaitForUserToClose();
    FinishLine();
}

void ConsolePresentation::ShowError(const std::string& title, const std::string& message) {
    FinishLine();
    // The message may quote a server's text: its control characters are shown, not obeyed.
    Write(rtl::cp1251ToUtf8(title + ": " + rtl::escapedControls(message, true)) + "\n");
}

void ConsolePresentation::ShowStartupError(const std::string& text) {
    FinishLine();
    Write("Application Error\n" + WithUnixLineBreaks(rtl::cp1251ToUtf8(rtl::escapedControls(text, true))));
    // Like the box it stands for, the message stays until the user closes it.
    WaitForUserToClose();
}

void ConsolePresentation::ForgetForms() {
    FinishLine();
    form_ = nullptr;
}

void ConsolePresentation::DrawProgress() {
    if (!progressShown_ || form_ == nullptr) return;
    const int columns = TerminalColumns(errorFd_);
    const std::string text = FittedTo(ProgressText(*form_), columns);
    const std::string shape = FittedTo(ProgressText(*form_, false), columns);
    const ProgressRedraw::Clock::time_point now = ProgressRedraw::Clock::now();
    if (!redraw_.Wanted(text, shape, now)) return;
    DrawLine(text);
    redraw_.Drawn(text, shape, now);
}

void ConsolePresentation::DrawLine(const std::string& text) {
    // Back to the line's start, the new text, then clear what the old one left.
    Write("\r" + text + "\x1b[K");
    line_ = text;
    if (errorFd_ == 2) SetProgressLineOpen(true);
}

void ConsolePresentation::FinishLine() {
    if (!redraw_.HeldBack().empty()) DrawLine(redraw_.HeldBack());  // the final state
    redraw_.Finished();
    if (line_.empty()) return;
    Write("\n");
    line_.clear();
    if (errorFd_ == 2) SetProgressLineOpen(false);
}

// The window stays open after an error until the user closes it: on a
// terminal that is the Enter key, elsewhere there is nobody to wait for.
void ConsolePresentation::WaitForUserToClose() {
    FinishLine();
    if (isatty(inputFd_) != 1) return;
    Write("Press Enter to close the window.\n");
    char byte = 0;
    // A signal ends the wait, and the program with its summary. It may come just
    // before a read: the input is only read once it is there.
    while (rtl::notedSignal() == 0) {
        pollfd input{inputFd_, POLLIN, 0};
        if (poll(&input, 1, 100) <= 0) continue;
        const ssize_t got = read(inputFd_, &byte, 1);
        if (got == 1 && byte != '\n') continue;
        if (got < 0 && errno == EINTR) continue;
        break;  // Enter, or the end of the input
    }
}

void ConsolePresentation::Write(const std::string& text) const {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(errorFd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace ui
