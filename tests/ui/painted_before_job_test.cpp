// The job blocks the window's message loop, so the window is drawn on the screen
// before its activation starts the job: tariffupdate's window, seen while its
// login waits for a server that accepted the connection and says nothing yet.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "tests/support/loopback_socket.h"
#include "x_server.h"

namespace {

// Accepts connections on a loopback port and never sends the greeting.
class SilentServer {
public:
    SilentServer() {
        const testing_support::LoopbackSocket listening = testing_support::openLoopbackSocket(4);
        listener_ = listening.fd;
        port_ = listening.port;
        thread_ = std::thread([this] {
            client_ = accept(listener_, nullptr, nullptr);
            accepted_ = true;
        });
    }
    ~SilentServer() {
        shutdown(listener_, SHUT_RDWR);  // ends a pending accept
        thread_.join();
        close(listener_);
        if (client_ >= 0) close(client_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int Port() const { return port_; }
    bool WaitForClient() const {
        for (int i = 0; i < 600 && !accepted_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return accepted_;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    int client_ = -1;
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

TEST(PaintedBeforeJob, TariffupdateWindowIsDrawnWhileItsLoginWaits) {
    const uitest::XServer display;
    const SilentServer server;
    const uitest::Image before = display.Screenshot();
    auto environment = display.ClientEnvironment();
    environment.insert(environment.end(),
                       {{"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    testing_support::BackgroundProgram program(
        {TARIFFUPDATE_PROGRAM, "--host=127.0.0.1", "--port=" + std::to_string(server.Port())}, environment);
    ASSERT_TRUE(server.WaitForClient()) << program.errors();
    const std::string window = display.WaitForWindow("2020");
    ASSERT_FALSE(window.empty());
    const uitest::Rect rect = display.ClientRect(window);
    const uitest::Image during = display.Screenshot();

    // The window's background, flat around its centre where no control is, and
    // not what lay beneath it.
    const int cx = rect.x + rect.width / 2;
    const int cy = rect.y + rect.height / 2;
    const std::uint32_t background = during.At(cx, cy);
    for (int y = cy - 20; y <= cy + 20; ++y) {
        for (int x = cx - 20; x <= cx + 20; ++x) {
            ASSERT_EQ(during.At(x, y), background) << x << "," << y;
            ASSERT_NE(during.At(x, y), before.At(x, y)) << x << "," << y;
        }
    }
    // The bar across the upper part, and the label above it: colours other than
    // the background between the window's top and its centre.
    std::set<std::uint32_t> colours;
    for (int y = rect.y; y < cy; ++y) colours.insert(during.At(cx, y));
    EXPECT_GE(colours.size(), 2u) << "the progress bar is drawn";
    EXPECT_TRUE(program.running()) << "still waiting for the greeting";
}

}  // namespace
