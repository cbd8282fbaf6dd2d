#include "ui/display_probe.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace ui {
namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { if (fd_ >= 0) ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// path starting with '@' names a Linux abstract socket.
bool UnixSocketAnswers(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    if (path[0] == '@') {
        address.sun_path[0] = '\0';
    } else {
        length = sizeof address;
    }
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.get() >= 0 && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), length) == 0;
}

bool TcpAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
    bool answered = false;
    for (addrinfo* a = found; a != nullptr && !answered; a = a->ai_next) {
        const Fd fd(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        answered = fd.get() >= 0 && ::connect(fd.get(), a->ai_addr, a->ai_addrlen) == 0;
    }
    ::freeaddrinfo(found);
    return answered;
}

// DISPLAY is [host]:number[.screen]; no host (or "unix") means the local socket.
bool X11Answers(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return UnixSocketAnswers("@" + path) || UnixSocketAnswers(path);
    }
    return TcpAnswers(host, 6000 + std::stoi(number));
}

bool WaylandAnswers(const std::string& name, const char* runtimeDir) {
    if (!name.empty() && name[0] == '/') return UnixSocketAnswers(name);
    return runtimeDir != nullptr && UnixSocketAnswers(std::string(runtimeDir) + "/" + name);
}

}  // namespace

bool DisplayReachable(const EnvironmentLookup& environment) {
    const char* x11 = environment("DISPLAY");
    if (x11 != nullptr && *x11 != '\0' && X11Answers(x11)) return true;
    const char* wayland = environment("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0' &&
           WaylandAnswers(wayland, environment("XDG_RUNTIME_DIR"));
}

}  // namespace ui
