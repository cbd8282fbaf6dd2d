#pragma once
// A throwaway X server (Xvfb) for the desktop tests, optionally with a window
// manager (openbox) or with authorisation (a cookie the clients must show), and
// what the tests look at on it: screenshots and the windows' geometry. Also a fake
// display that accepts a connection and closes it at once, or holds it unanswered.
// Programs are started on
// it as testing_support::BackgroundProgram with its ClientEnvironment().
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/background_program.h"

struct xcb_connection_t;

namespace uitest {

using Environment = testing_support::BackgroundProgram::Environment;

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

class XServer {
public:
    struct Options {
        bool windowManager = false;
        bool cookie = false;  // clients must show it; clientEnvironment() has it
        const char* screen = "1024x768x24";  // width x height x depth
    };
    explicit XServer(Options options);
    XServer() : XServer(Options{}) {}
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return display_; }
    // DISPLAY and XAUTHORITY (the cookie, or a file without it), no Wayland, no
    // chosen Qt platform and no forced console.
    Environment ClientEnvironment(bool withCookie = true) const;
    // Runs an X client tool (xdotool, xwininfo, ...) on this display; its stdout.
    std::string Tool(const std::string& commandLine) const;

    Image Screenshot() const;
    // The window whose name matches, waiting for it to be mapped; 0 if none comes.
    std::string WaitForWindow(const std::string& namePattern) const;
    // The window's client area on the screen, and its outer rectangle with the
    // window manager's frame.
    Rect ClientRect(const std::string& window) const;
    Rect OuterRect(const std::string& window) const;
    // The user holds Alt and drags with the mouse button from one point to another
    // (the window manager's move with button 1, resize with button 3).
    void AltDrag(int button, int fromX, int fromY, int toX, int toY) const;
    // The user presses a key ("Return", "Escape") in the window that has the focus.
    void PressKey(const std::string& key) const;
    // Stops the server (SIGSTOP): it keeps its clients' connections and answers
    // none of them, as a hung X server or a stalled ssh -X does. Resume() (and the
    // destructor) let it go on.
    void Stop();
    void Resume();

private:
    using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)>;
    Connection Connect(const char* what) const;
    // Returns once the window manager frames a window mapped now.
    void WaitUntilWindowsAreManaged() const;

    std::string directory_;
    std::string display_;
    std::string clientAuthority_;
    std::string cookie_;  // hex digits; empty when clients need none
    std::string emptyAuthority_;
    bool stopped_ = false;
    std::optional<testing_support::BackgroundProgram> server_;
    std::optional<testing_support::BackgroundProgram> windowManager_;
};

// Listens where a local X display :number would, accepts every connection and
// closes it at once, as an X forwarding with no server behind it does.
class ClosingDisplay {
public:
    // holdsConnections: keeps every connection open and never answers, as a stalled
    // X forwarding or a hung X server does.
    explicit ClosingDisplay(bool holdsConnections = false);
    ~ClosingDisplay();
    ClosingDisplay(const ClosingDisplay&) = delete;
    ClosingDisplay& operator=(const ClosingDisplay&) = delete;
    std::string Display() const { return ":" + std::to_string(number_); }

private:
    int number_ = 0;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::string path_;
    std::thread thread_;
};

}  // namespace uitest
