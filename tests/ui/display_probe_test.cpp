// A display that does not answer must send the program to the console instead of
// letting the desktop toolkit end it.
#include "ui/display_probe.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>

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

bool reachable(const std::map<std::string, std::string>& env) {
    return ui::DisplayReachable([&env](const char* name) -> const char* {
        const auto found = env.find(name);
        return found == env.end() ? nullptr : found->second.c_str();
    });
}

TEST(DisplayProbe, OnlyADisplayThatAcceptsAConnectionCounts) {
    const std::string dir = ::testing::TempDir();
    const ListeningSocket wayland(dir + "/probe-wayland-0");

    EXPECT_TRUE(reachable({{"WAYLAND_DISPLAY", "probe-wayland-0"}, {"XDG_RUNTIME_DIR", dir}}));
    EXPECT_TRUE(reachable({{"WAYLAND_DISPLAY", dir + "/probe-wayland-0"}}));
    EXPECT_FALSE(reachable({{"WAYLAND_DISPLAY", "probe-wayland-0"}}));  // no runtime directory
    EXPECT_FALSE(reachable({{"WAYLAND_DISPLAY", dir + "/no-such-socket"}}));
    EXPECT_FALSE(reachable({}));
    EXPECT_FALSE(reachable({{"DISPLAY", ""}}));
    EXPECT_FALSE(reachable({{"DISPLAY", "no-colon"}}));
    EXPECT_FALSE(reachable({{"DISPLAY", ":x"}}));
    EXPECT_FALSE(reachable({{"DISPLAY", ":9876"}}));           // no such local X server
    EXPECT_FALSE(reachable({{"DISPLAY", "nohost.invalid:0"}}));  // host does not resolve
}

}  // namespace
