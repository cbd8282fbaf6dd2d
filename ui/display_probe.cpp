/*
 * Finds out which display a window could open on before the toolkit is loaded. X11 is tried first
 * through libxcb, then Wayland through libwayland-client, each library loaded only for its check.
 * A display that is named is probed in a child process with a time limit, so a hung server costs
 * only the limit. Each check returns an empty string on success, else one line saying why, and
 * CheckDisplays turns these into the toolkit's platform name or the combined reason.
 */
#include "ui/display_probe.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string_view>

namespace ui {
namespace {

// A library loaded for one check and released afterwards.
class LoadedLibrary {
public:
    // RTLD_NOW resolves every symbol at load, so a library whose dependencies are missing shows as
    // not loaded here rather than failing at its first call.
    explicit LoadedLibrary(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}
    ~LoadedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    template <class Function>
    Function* find(const char* name) const {
        // An unloaded library yields null for every name, so callers only check the pointers they
        // look up.
        return handle_ != nullptr ? reinterpret_cast<Function*>(dlsym(handle_, name)) : nullptr;
    }

private:
    void* handle_;
};

// libxcb writes the server's reason for refusing a client to stderr; it is kept
// aside here and becomes part of the one line the program writes.
class StderrCapture {
public:
    // Stderr goes to an anonymous memory file only when both that file and a copy of the old
    // stderr exist; otherwise output goes where it went and Release returns an empty line.
    StderrCapture() : file_(memfd_create("display-check", MFD_CLOEXEC)), saved_(dup(2)) {
        if (file_ >= 0 && saved_ >= 0) dup2(file_, 2);
    }
    ~StderrCapture() {
        Restore();
        if (file_ >= 0) close(file_);
        if (saved_ >= 0) close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Gives stderr back and returns what was written meanwhile, as one line.
    std::string Release() {
        Restore();
        std::string text;
        if (file_ < 0) return text;
        char buffer[512];
        for (off_t at = 0;;) {
            const ssize_t got = pread(file_, buffer, sizeof buffer, at);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
        // Line breaks become spaces and trailing spaces are dropped: "refused\n" becomes
        // "refused".
        for (char& c : text) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

private:
    void Restore() {
        if (file_ >= 0 && saved_ >= 0 && !restored_) dup2(saved_, 2);
        restored_ = true;
    }

    int file_;
    int saved_;
    bool restored_ = false;
};

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

struct XcbConnection;
using XcbConnect = XcbConnection*(const char* display, int* screen);
using XcbHasError = int(XcbConnection* connection);
using XcbDisconnect = void(XcbConnection* connection);

// libxcb's reasons for a connection in error (xcb_connection_has_error).
std::string XcbErrorText(int error) {
    // Codes without their own text are shown by number: 3 gives "libxcb error 3".
    switch (error) {
        case 1:
            return "the connection failed or was closed";
        case 5:
            return "the display name cannot be parsed";
        case 6:
            return "the screen does not exist";
        default:
            return "libxcb error " + std::to_string(error);
    }
}

struct WaylandDisplay;
using WlDisplayConnect = WaylandDisplay*(const char* name);
using WlDisplayDisconnect = void(WaylandDisplay* display);

// Runs `check` in a child process and gives it `limit`: a display that accepts the
// connection and never answers (a stalled X forwarding, a hung X server) would
// otherwise hold the program before its first statement. The child only reports
// its answer; nothing of the check stays in the program.
std::string AnsweredWithin(std::chrono::milliseconds limit, const std::function<std::string()>& check,
                           const std::string& display) {
    int answer[2];
    // Without a pipe or a child the check runs in this process, with no time limit.
    if (pipe2(answer, O_CLOEXEC) != 0) return check();
    const pid_t child = fork();
    if (child < 0) {
        close(answer[0]);
        close(answer[1]);
        return check();
    }
    // The child writes its whole answer and exits 0; a failed write exits 1, which the parent
    // reports as an abnormal end.
    if (child == 0) {
        close(answer[0]);
        const std::string text = check();
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t wrote = write(answer[1], text.data() + done, text.size() - done);
            if (wrote <= 0) _exit(1);
            done += static_cast<std::size_t>(wrote);
        }
        _exit(0);
    }
    close(answer[1]);
    std::string text;
    bool complete = false;
    bool timedOut = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // The time left is recomputed on each turn, so an answer that arrives in pieces shares one
        // deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{answer[0], POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // A poll error other than an interruption ends the wait without counting as a timeout,
        // giving the abnormal-end message.
        if (ready <= 0) {
            timedOut = ready == 0;
            break;
        }
        char buffer[512];
        const ssize_t got = read(answer[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file marks the answer complete; whether it counts still depends on the child's
        // exit status below.
        if (got <= 0) {
            complete = got == 0;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(answer[0]);
    // A child that has not closed its end is killed, so the wait below cannot hang on a stalled
    // display.
    if (!complete) kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (complete && WIFEXITED(status) && WEXITSTATUS(status) == 0) return text;
    // Whole seconds, rounded down: a limit of 2500 ms reads "no answer within 2 s".
    if (timedOut) return display + ": no answer within " + std::to_string(limit.count() / 1000) + " s";
    return display + ": the check ended abnormally";
}

}  // namespace

std::string X11Problem(const EnvironmentLookup& environment) {
    const char* name = environment("DISPLAY");
    if (!IsSet(name)) return "DISPLAY is not set";
    const std::string display = "X display \"" + std::string(name) + "\"";
    const LoadedLibrary xcb("libxcb.so.1");
    auto* connect = xcb.find<XcbConnect>("xcb_connect");
    auto* hasError = xcb.find<XcbHasError>("xcb_connection_has_error");
    auto* disconnect = xcb.find<XcbDisconnect>("xcb_disconnect");
    if (connect == nullptr || hasError == nullptr || disconnect == nullptr) {
        return display + ": libxcb.so.1 cannot be loaded";
    }
    StderrCapture serverSays;
    // The screen number is not wanted, so its out-parameter is null; whatever libxcb writes to
    // stderr during connect and disconnect lands in the capture.
    XcbConnection* connection = connect(name, nullptr);
    const int error = hasError(connection);
    disconnect(connection);  // also frees a connection in error
    const std::string reason = serverSays.Release();
    if (error == 0) return "";
    // The server's own words, when there are any, take precedence over the text for the error
    // code.
    return display + ": " + (reason.empty() ? XcbErrorText(error) : reason);
}

std::string WaylandProblem(const EnvironmentLookup& environment) {
    const char* name = environment("WAYLAND_DISPLAY");
    if (!IsSet(name)) return "WAYLAND_DISPLAY is not set";
    const std::string display = "Wayland display \"" + std::string(name) + "\"";
    std::string path = name;
    // IsSet guarantees a non-empty name, so front() is valid. A relative name is a socket under
    // XDG_RUNTIME_DIR: "wayland-0" with "/run/user/1000" gives "/run/user/1000/wayland-0".
    if (path.front() != '/') {
        const char* runtimeDir = environment("XDG_RUNTIME_DIR");
        if (!IsSet(runtimeDir)) return display + ": XDG_RUNTIME_DIR is not set";
        path = std::string(runtimeDir) + "/" + path;
    }
    const LoadedLibrary wayland("libwayland-client.so.0");
    auto* connect = wayland.find<WlDisplayConnect>("wl_display_connect");
    auto* disconnect = wayland.find<WlDisplayDisconnect>("wl_display_disconnect");
    if (connect == nullptr || disconnect == nullptr) {
        return display + ": libwayland-client.so.0 cannot be loaded";
    }
    WaylandDisplay* connection = connect(path.c_str());
    if (connection == nullptr) return display + ": no compositor answers at " + path;
    disconnect(connection);
    return "";
}

DisplayCheck CheckDisplays(const EnvironmentLookup& environment) {
    const char* x11Name = environment("DISPLAY");
    // An unset DISPLAY needs no connection, so its reason is taken directly, without a child.
    const std::string x11 =
        !IsSet(x11Name) ? X11Problem(environment)
                        : AnsweredWithin(kDisplayCheckLimit, [&environment] { return X11Problem(environment); },
                                         "X display \"" + std::string(x11Name) + "\"");
    // X11 is chosen whenever it answers, even if a Wayland display is also named.
    if (x11.empty()) return {"xcb", ""};
    const char* waylandName = environment("WAYLAND_DISPLAY");
    const std::string wayland =
        !IsSet(waylandName)
            ? WaylandProblem(environment)
            : AnsweredWithin(kDisplayCheckLimit, [&environment] { return WaylandProblem(environment); },
                             "Wayland display \"" + std::string(waylandName) + "\"");
    if (wayland.empty()) return {"wayland", ""};
    // When neither answers, the reasons for the named displays are given: both joined with "; ",
    // or the one named; with neither named, the X11 text "DISPLAY is not set".
    const bool x11Named = IsSet(environment("DISPLAY"));
    const bool waylandNamed = IsSet(environment("WAYLAND_DISPLAY"));
    if (x11Named && waylandNamed) return {"", x11 + "; " + wayland};
    return {"", waylandNamed ? wayland : x11};
}

}  // namespace ui
