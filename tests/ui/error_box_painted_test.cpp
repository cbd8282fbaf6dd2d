// The error box that tariffupdate shows when its job fails in the window's
// first activation is drawn on the screen over the window: its background and
// its text, with and without a window manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "tests/support/loopback_socket.h"
#include "x_server.h"

namespace {

// A loopback port that refuses connections: bound, never listening.
class RefusingPort {
public:
    RefusingPort() : bound_(testing_support::openLoopbackSocket(0)) {}
    ~RefusingPort() { close(bound_.fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return bound_.port; }

private:
    testing_support::LoopbackSocket bound_;
};

struct Painting {
    std::uint32_t mostCommon = 0;
    std::size_t colours = 0;
};

Painting Inside(const uitest::Image& screen, const uitest::Rect& rect) {
    std::map<std::uint32_t, int> counts;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        for (int x = rect.x; x < rect.x + rect.width; ++x) ++counts[screen.At(x, y)];
    }
    Painting painting;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            most = count;
            painting.mostCommon = colour;
        }
    }
    painting.colours = counts.size();
    return painting;
}

class ErrorBoxPainted : public testing::TestWithParam<bool> {};

TEST_P(ErrorBoxPainted, AfterTheFirstJobFails) {
    const uitest::XServer display({.windowManager = GetParam()});
    const RefusingPort refusing;
    auto environment = display.ClientEnvironment();
    environment.insert(environment.end(), {{"MYSQL_HOST", "127.0.0.1"},
                                           {"MYSQL_TCP_PORT", std::to_string(refusing.Port())},
                                           {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    testing_support::BackgroundProgram program({TARIFFUPDATE_PROGRAM, "--no-defaults"}, environment);
    const std::string box = display.WaitForWindow("^tariffupdate$");
    ASSERT_FALSE(box.empty()) << program.errors();
    const uitest::Rect rect = display.ClientRect(box);
    ASSERT_GT(rect.width, 0);
    ASSERT_GT(rect.height, 0);

    // Mapped comes before drawn: the box is given a while to draw itself.
    Painting painting = Inside(display.Screenshot(), rect);
    for (int i = 0; i < 100 && (painting.mostCommon == 0 || painting.colours < 3); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        painting = Inside(display.Screenshot(), rect);
    }
    EXPECT_NE(painting.mostCommon, 0u) << "the background is drawn";
    EXPECT_GE(painting.colours, 3u) << "the icon and the text are drawn on it";
    EXPECT_TRUE(program.running()) << "the box waits for the user";
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, ErrorBoxPainted, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& withManager) {
                             return withManager.param ? "WindowManager" : "NoWindowManager";
                         });

}  // namespace
