/*
 * Starts a private Xvfb in a fresh temporary directory and learns its display number from a pipe
 * the server writes to. It can add an MIT-MAGIC-COOKIE-1 made with xauth, and it can start openbox
 * and wait until openbox frames windows. Tests then work on the display in two ways: shell X tools
 * run with the display's DISPLAY and XAUTHORITY, or xcb connections that carry the cookie
 * themselves. ClosingDisplay binds a Unix socket in the first free local display slot from 600 to
 * 699, and a thread accepts connections until a byte on its stop pipe ends it.
 */
#include "x_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace uitest {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Each byte becomes two lowercase hex digits, so 16 bytes give 32 characters; only the low 8 bits
// of each random_device draw are kept.
std::string RandomHex(int bytes) {
    std::random_device random;
    std::string hex;
    char digits[3];
    for (int i = 0; i < bytes; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(random() & 0xFF));
        hex += digits;
    }
    return hex;
}

// Reads the integer just after the first occurrence of label, and atoi skips the blank before it:
// "Width: 300" gives 300. A missing label throws with the whole text; a label with no digits after
// it gives 0.
int FieldAfter(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) Fail("no '" + label + "' in: " + text);
    return std::atoi(text.c_str() + at + label.size());
}

}  // namespace

XServer::XServer(Options options) {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array.
    char name[] = "/tmp/ui-xserver-XXXXXX";
    if (mkdtemp(name) == nullptr) Fail("mkdtemp failed");
    directory_ = name;
    // An authority file with no entries: a client given it has no cookie to show.
    emptyAuthority_ = directory_ + "/none";
    std::ofstream(emptyAuthority_).flush();
    // args[2] is blank until the pipe exists; it is then set to the pipe's write end, where Xvfb
    // reports its display number.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "", "-screen", "0", options.screen, "-nolisten", "tcp", "-noreset"};
    const std::string cookie = RandomHex(16);
    if (options.cookie) {
        cookie_ = cookie;
        // The server takes every cookie in its file, whatever display it names.
        const std::string serverAuthority = directory_ + "/server";
        if (std::system(("xauth -q -f " + serverAuthority + " add :0 . " + cookie + " 2>/dev/null").c_str()) != 0) {
            Fail("xauth failed");
        }
        args.insert(args.end(), {"-auth", serverAuthority});
    }
    int ready[2];
    if (pipe(ready) != 0) Fail("pipe failed");
    // The write end is both named in the arguments and handed to the server's start, so the child
    // can write to that descriptor.
    args[2] = std::to_string(ready[1]);
    server_.emplace(args, Environment{}, "", ready[1]);
    // The parent drops its copy of the write end, so a server that dies without writing ends the
    // read below instead of leaving it open.
    close(ready[1]);
    std::string number;
    pollfd wait{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait, 1, 20000) == 1 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (number.empty()) Fail("Xvfb did not start");
    display_ = ":" + number;
    // Without a cookie, clients get the empty authority file.
    clientAuthority_ = emptyAuthority_;
    if (options.cookie) {
        clientAuthority_ = directory_ + "/client";
        // The client's file names the real display, unlike the server's, which names :0.
        if (std::system(("xauth -q -f " + clientAuthority_ + " add " + display_ + " . " + cookie + " 2>/dev/null").c_str()) != 0) {
            Fail("xauth failed");
        }
    }
    if (!options.windowManager) return;
    // openbox runs as a client with the cookie, so it can connect when authorisation is on.
    windowManager_.emplace(std::vector<std::string>{"openbox"}, ClientEnvironment());
    WaitUntilWindowsAreManaged();
}

XServer::~XServer() {
    // The server is let go on before it is stopped, and the window manager is stopped before the
    // server it runs on.
    if (stopped_) Resume();
    if (windowManager_) windowManager_->stop();
    if (server_) server_->stop();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(directory_, ignored);
}

void XServer::Stop() {
    server_->signal(SIGSTOP);
    // Recorded so the destructor knows to send SIGCONT.
    stopped_ = true;
}

void XServer::Resume() {
    server_->signal(SIGCONT);
    stopped_ = false;
}

// withCookie false hands out the empty authority file, for a client the server should refuse.
Environment XServer::ClientEnvironment(bool withCookie) const {
    return {{"DISPLAY", display_},
            {"XAUTHORITY", withCookie ? clientAuthority_ : emptyAuthority_},
            {"WAYLAND_DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""},
            {"MAINT_CONSOLE", ""}};
}

// commandLine goes to the shell as it is, so pipes, quotes and sh -c work; stderr is discarded,
// the exit status is ignored, and stdout is read to end of file. It always uses the cookie's
// authority file.
std::string XServer::Tool(const std::string& commandLine) const {
    const std::string command =
        "DISPLAY=" + display_ + " XAUTHORITY=" + clientAuthority_ + " " + commandLine + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) Fail("popen failed");
    std::string out;
    char buffer[65536];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    pclose(pipe);
    return out;
}

XServer::Connection XServer::Connect(const char* what) const {
    xcb_connection_t* connection = nullptr;
    if (cookie_.empty()) {
        connection = xcb_connect(display_.c_str(), nullptr);
    } else {
        std::string name = "MIT-MAGIC-COOKIE-1";
        std::string data;
        // Turns hex pairs back into the cookie's bytes: "0aff" gives 0x0a, 0xff, so 32 digits give
        // 16 bytes.
        for (std::size_t at = 0; at + 1 < cookie_.size(); at += 2) {
            data += static_cast<char>(std::stoi(cookie_.substr(at, 2), nullptr, 16));
        }
        xcb_auth_info_t auth{static_cast<int>(name.size()), name.data(), static_cast<int>(data.size()),
                             data.data()};
        connection = xcb_connect_to_display_with_auth_info(display_.c_str(), &auth, nullptr);
    }
    // xcb returns an error connection rather than none, so it is owned before the check and is
    // disconnected even when Fail throws.
    Connection owned(connection, &xcb_disconnect);
    if (xcb_connection_has_error(connection) != 0) Fail(std::string("cannot connect for ") + what);
    return owned;
}

// The window manager claims the screen before it is ready to take windows: a
// window mapped meanwhile may never be managed, and so never shown. A window of
// the fixture's own, framed by the manager, says that it takes them.
void XServer::WaitUntilWindowsAreManaged() const {
    const Connection owned = Connect("the window manager's check");
    xcb_connection_t* connection = owned.get();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    // A 10x10 child of the root at 0,0, with no attributes set.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // A null reply means the query failed, which here means the window no longer exists.
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr), &std::free);
        if (!tree) Fail("the window manager's check: the window went away");
        // Reparenting into a frame moves the window off the root.
        if (tree->parent != screen->root) break;  // put in a frame
        if (std::chrono::steady_clock::now() > deadline) Fail("openbox took no window in 60 s");
        // A request to map it that the starting manager let drop: asked again.
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr),
            &std::free);
        if (attributes && attributes->map_state == XCB_MAP_STATE_UNMAPPED) {
            xcb_map_window(connection, window);
            xcb_flush(connection);
        }
        // Polled every 50 ms until the 60 s deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
}

// What the screen shows, read from the root window in one request. (A root
// dump by xwd is pieced together window by window when the windows have
// colormaps of their own, as Qt's have, and it leaves black a window that lies
// over another of the same colormap.)
Image XServer::Screenshot() const {
    const Connection owned = Connect("a screenshot");
    xcb_connection_t* connection = owned.get();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    // These are the only settings decoded below: 24-bit pixels in 32-bit units, bytes stored blue,
    // green, red, padding.
    if (screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        Fail("screenshot: not a 24-bit screen with its bytes least significant first");
    }
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    if (!reply) Fail("screenshot refused");
    Image image;
    image.width = screen->width_in_pixels;
    image.height = screen->height_in_pixels;
    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    // 32 bits a pixel, rows padded to 32 bits: no gaps.
    if (static_cast<std::size_t>(xcb_get_image_data_length(reply.get())) != 4 * count) {
        Fail("screenshot: not 32 bits per pixel");
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    image.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = data + 4 * i;
        // Bytes 0x10, 0x20, 0x30 become 0x302010.
        image.pixels[i] = static_cast<std::uint32_t>(pixel[2]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[0];
    }
    return image;
}

// xdotool's search gives up at once on an X error, such as a window destroyed while
// it looks through the tree (a window manager's frame, the fixture's own check
// window): it is asked again until the deadline.
std::string XServer::WaitForWindow(const std::string& namePattern) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const std::string found =
            Tool("timeout 10 xdotool search --sync --onlyvisible --name '" + namePattern + "'");
        // Keeps the first id of a multi-line result; once the deadline passes with no match, the
        // empty output is returned as it is.
        if (!found.empty() || std::chrono::steady_clock::now() > deadline) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

Rect XServer::ClientRect(const std::string& window) const {
    const std::string info = Tool("xwininfo -id " + window);
    // All four fields come from xwininfo's text; any missing field throws.
    return {FieldAfter(info, "Absolute upper-left X:"), FieldAfter(info, "Absolute upper-left Y:"),
            FieldAfter(info, "Width:"), FieldAfter(info, "Height:")};
}

Rect XServer::OuterRect(const std::string& window) const {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom", once a window
    // manager has framed the window; none without one.
    std::string extents = Tool("xprop -id " + window + " _NET_FRAME_EXTENTS");
    // Only with a window manager: it waits up to 200 × 50 ms = 10 s for the frame property to
    // appear.
    for (int i = 0; windowManager_.has_value() && i < 200 && extents.find('=') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        extents = Tool("xprop -id " + window + " _NET_FRAME_EXTENTS");
    }
    Rect rect = ClientRect(window);
    const auto equals = extents.find('=');
    if (equals == std::string::npos) return rect;  // no frame
    int left = 0, right = 0, top = 0, bottom = 0;
    // A partial parse leaves the other extents at 0.
    std::sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom);
    // A client area of 100,50 300x200 with extents 1, 1, 20, 1 gives 99,30 302x222.
    return {rect.x - left, rect.y - top, rect.width + left + right, rect.height + top + bottom};
}

void XServer::AltDrag(int button, int fromX, int fromY, int toX, int toY) const {
    // Paced as a hand would: a window manager ignores a drag with no motion
    // events between press and release.
    const std::string b = std::to_string(button);
    // One sh -c keeps the pauses between steps. Alt is held from before the press until after the
    // release. From 100,100 to 300,200 the pointer passes through 200,150.
    Tool("sh -c 'xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) +
         "; sleep 0.2; xdotool keydown alt; sleep 0.1; xdotool mousedown " + b +
         "; sleep 0.2; xdotool mousemove " + std::to_string((fromX + toX) / 2) + " " +
         std::to_string((fromY + toY) / 2) + "; sleep 0.1; xdotool mousemove " + std::to_string(toX) + " " +
         std::to_string(toY) + "; sleep 0.2; xdotool mouseup " + b + "; xdotool keyup alt; sleep 0.3'");
}

void XServer::PressKey(const std::string& key) const { Tool("xdotool key " + key); }

ClosingDisplay::ClosingDisplay(bool holdsConnections) {
    // The result is ignored: the directory usually exists already.
    mkdir("/tmp/.X11-unix", 01777);
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (number_ = 600; number_ < 700; ++number_) {
        path_ = "/tmp/.X11-unix/X" + std::to_string(number_);
        // Skips numbers whose socket or lock file is present, which marks a slot as taken by a
        // real X server.
        if (fs::exists(path_) || fs::exists("/tmp/.X" + std::to_string(number_) + "-lock")) continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
    }
    // number_ still 700 after the loop means no slot could be bound.
    if (number_ == 700 || listen(listener_, 8) != 0) Fail("no fake display could listen");
    if (pipe(stop_) != 0) Fail("pipe failed");
    thread_ = std::thread([this, holdsConnections] {
        std::vector<int> held;
        for (;;) {
            pollfd waits[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // Waits with no timeout; any event on the stop pipe ends the thread, whether or not a
            // connection is waiting too.
            if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) break;
            const int client = accept(listener_, nullptr, nullptr);
            // A failed accept is skipped, and the thread keeps listening.
            if (client < 0) continue;
            if (holdsConnections) {
                held.push_back(client);
            } else {
                close(client);
            }
        }
        // Held connections stay open until the object is destroyed.
        for (const int client : held) close(client);
    });
}

ClosingDisplay::~ClosingDisplay() {
    // One byte wakes the thread's poll; the empty if only consumes write's result.
    if (write(stop_[1], "x", 1) < 0) {}
    // Joined before the descriptors close, so the thread never polls a closed descriptor.
    thread_.join();
    close(stop_[0]);
    close(stop_[1]);
    close(listener_);
    // Removes the socket file so the slot is free again.
    unlink(path_.c_str());
}

}  // namespace uitest
