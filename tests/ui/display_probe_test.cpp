// A display that does not take the program as a client must send it to the
// console instead of letting the desktop toolkit end it.
#include "ui/display_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

#include "x_server.h"

namespace {

class ListeningSocket {
public:
    explicit ListeningSocket(std::string path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::unlink(path_.c_str());
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0) {
            ADD_FAILURE() << "cannot listen on " << path_;
        }
    }
    ~ListeningSocket() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

private:
    std::string path_;
    int fd_;
};

using Env = std::map<std::string, std::string>;

ui::EnvironmentLookup Lookup(const Env& env) {
    return [&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    };
}

TEST(DisplayProbe, WaylandCountsOnlyWhenItsSocketAcceptsAConnection) {
    const std::string dir = ::testing::TempDir();
    const ListeningSocket wayland(dir + "/probe-wayland-0");
    struct Case {
        Env env;
        std::string platform;
    };
    const Case cases[] = {
        {{{"WAYLAND_DISPLAY", "probe-wayland-0"}, {"XDG_RUNTIME_DIR", dir}}, "wayland"},
        {{{"WAYLAND_DISPLAY", dir + "/probe-wayland-0"}}, "wayland"},
        {{{"WAYLAND_DISPLAY", "probe-wayland-0"}}, ""},  // no runtime directory
        {{{"WAYLAND_DISPLAY", dir + "/no-such-socket"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        const ui::DisplayCheck check = ui::CheckDisplays(Lookup(c.env));
        EXPECT_EQ(check.platform, c.platform) << check.problem;
        EXPECT_EQ(check.problem.empty(), !c.platform.empty()) << check.problem;
    }
}

// Displays that answer but refuse the client, or do not answer at all: the
// reason names the display and says what went wrong, in one line.
TEST(DisplayProbe, XDisplayMustTakeTheClient) {
    const uitest::XServer guarded(uitest::XServer::Options{.cookie = true});
    const uitest::ClosingDisplay closing;
    struct Case {
        std::string display;
        bool withCookie;
        std::string problem;  // empty: the display takes the client
    };
    const Case cases[] = {
        {guarded.Display(), true, ""},
        {guarded.Display(), false, "X display \"" + guarded.Display() + "\": Authorization required"},
        {closing.Display(), true, "X display \"" + closing.Display() + "\": the connection failed or was closed"},
        {":9876", true, "X display \":9876\": the connection failed or was closed"},  // no server
        {"nohost.invalid:0", true, "X display \"nohost.invalid:0\": "},
        {"no-colon", true, "X display \"no-colon\": the display name cannot be parsed"},
        {"", true, "DISPLAY is not set"},
    };
    for (const Case& c : cases) {
        const auto environment = guarded.ClientEnvironment(c.withCookie);
        // libxcb reads the cookie file from the process's own environment.
        ::setenv("XAUTHORITY", environment[1].second.c_str(), 1);
        const Env env{{"DISPLAY", c.display}};
        const std::string problem = ui::X11Problem(Lookup(env));
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.display;
            EXPECT_EQ(ui::CheckDisplays(Lookup(env)).platform, "xcb");
        } else {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.display << ": " << problem;
            EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
        }
    }
    ::unsetenv("XAUTHORITY");
}

}  // namespace
