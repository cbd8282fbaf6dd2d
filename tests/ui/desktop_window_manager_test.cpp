// The windows on a real X server, with and without a window manager (openbox):
// a window without a frame can be neither moved nor resized; alter's kind of
// window has its defined outer geometry, frame included; without a window
// manager a window whose job stopped at an error closes with Escape.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "x_server.h"

namespace {

uitest::Environment DemoEnvironment(const uitest::XServer& x, const std::string& job,
                                    const std::string& form) {
    uitest::Environment environment = x.ClientEnvironment();
    environment.insert(environment.end(), {{"UI_DEMO_JOB", job},
                                           {"UI_DEMO_FORM", form},
                                           {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    return environment;
}

struct DragCase {
    const char* form;  // "" borderless, "ordinary"
    const char* name;  // the window's name pattern
    int button;        // 1 moves, 3 resizes
    bool windowFollows;
};

void PrintTo(const DragCase& c, std::ostream* out) {
    *out << (*c.form != '\0' ? c.form : "borderless") << " button " << c.button;
}

class AltDrag : public testing::TestWithParam<DragCase> {};

TEST_P(AltDrag, OnlyAWindowWithAFrameFollowsTheWindowManager) {
    const uitest::XServer x(uitest::XServer::Options{.windowManager = true});
    testing_support::BackgroundProgram program({DEMO_PROGRAM}, DemoEnvironment(x, "idle", GetParam().form));
    const std::string window = x.WaitForWindow(GetParam().name);
    ASSERT_FALSE(window.empty()) << program.errors();
    const uitest::Rect before = x.ClientRect(window);
    const int fromX = before.x + before.width - 30;
    const int fromY = before.y + before.height - 30;
    x.AltDrag(GetParam().button, fromX, fromY, fromX + 60, fromY + 40);
    uitest::Rect after = x.ClientRect(window);
    // On a busy machine the window manager may take a hurried drag for a click.
    for (int retry = 0; retry < 2 && GetParam().windowFollows && after == before; ++retry) {
        x.AltDrag(GetParam().button, fromX, fromY, fromX + 60, fromY + 40);
        after = x.ClientRect(window);
    }
    if (GetParam().windowFollows) {
        EXPECT_NE(after, before) << "the drag must reach the window manager";
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AltDrag,
                         testing::Values(DragCase{"", "2020", 1, false}, DragCase{"", "2020", 3, false},
                                         DragCase{"ordinary", "Alter Norvel", 1, true}));

TEST(WindowManager, OrdinaryWindowHasTheSameOuterGeometryWithAndWithoutIt) {
    uitest::Rect withoutManager;
    uitest::Rect withManager;
    for (const bool windowManager : {false, true}) {
        const uitest::XServer x(uitest::XServer::Options{.windowManager = windowManager});
        testing_support::BackgroundProgram program({DEMO_PROGRAM}, DemoEnvironment(x, "idle", "ordinary"));
        const std::string window = x.WaitForWindow("Alter Norvel");
        ASSERT_FALSE(window.empty()) << program.errors();
        uitest::Rect& outer = windowManager ? withManager : withoutManager;
        outer = x.OuterRect(window);
        // The window is placed again once the window manager has framed it.
        for (int i = 0; windowManager && i < 100 && outer != withoutManager; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            outer = x.OuterRect(window);
        }
    }
    EXPECT_EQ(withManager, withoutManager);
    EXPECT_EQ(withoutManager.x, 192 * withoutManager.width / 442) << withoutManager;
    EXPECT_EQ(withoutManager.y, 125 * withoutManager.height / 244) << withoutManager;
}

struct BoxCase {
    const char* name;
    bool windowManager;
    const char* screen;
    const char* form;        // "" borderless, "ordinary"
    const char* windowName;  // its name pattern
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class ErrorBoxPlacement : public testing::TestWithParam<BoxCase> {};

// The box opens over the window it belongs to, whatever the screen and the window manager.
TEST_P(ErrorBoxPlacement, BoxOpensOverItsWindow) {
    const uitest::XServer x(uitest::XServer::Options{.windowManager = GetParam().windowManager,
                                                     .screen = GetParam().screen});
    testing_support::BackgroundProgram program({DEMO_PROGRAM}, DemoEnvironment(x, "fail", GetParam().form));
    const std::string window = x.WaitForWindow(GetParam().windowName);
    const std::string box = x.WaitForWindow("^demo_program$");
    ASSERT_FALSE(window.empty()) << program.errors();
    ASSERT_FALSE(box.empty()) << program.errors();
    // Over the window's middle, not merely touching it: a box centred on the
    // window's corner is as lost as one at the screen's.
    const auto centreInside = [](const uitest::Rect& inner, const uitest::Rect& outer) {
        const int cx = inner.x + inner.width / 2;
        const int cy = inner.y + inner.height / 2;
        return cx >= outer.x + outer.width / 4 && cx < outer.x + outer.width * 3 / 4 &&
               cy >= outer.y + outer.height / 4 && cy < outer.y + outer.height * 3 / 4;
    };
    uitest::Rect boxRect = x.OuterRect(box);
    uitest::Rect windowRect = x.OuterRect(window);
    // A window manager frames and places windows a moment after they are mapped.
    for (int i = 0; i < 100 && !centreInside(boxRect, windowRect); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        boxRect = x.OuterRect(box);
        windowRect = x.OuterRect(window);
    }
    EXPECT_TRUE(centreInside(boxRect, windowRect)) << "box " << boxRect << ", window " << windowRect;
    program.stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorBoxPlacement,
    testing::Values(BoxCase{"SmallScreen", false, "1024x768x24", "", "2020"},
                    BoxCase{"SmallScreenOpenbox", true, "1024x768x24", "ordinary", "Alter Norvel"},
                    BoxCase{"LargeScreen", false, "3840x2160x24", "ordinary", "Alter Norvel"},
                    BoxCase{"LargeScreenOpenbox", true, "3840x2160x24", "", "2020"},
                    BoxCase{"LargeScreenOpenboxFramed", true, "3840x2160x24", "ordinary", "Alter Norvel"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(WithoutWindowManager, EscapeClosesTheWindowAfterTheErrorBox) {
    const uitest::XServer x;
    testing_support::BackgroundProgram program({DEMO_PROGRAM}, DemoEnvironment(x, "fail", ""));
    const std::string box = x.WaitForWindow("^demo_program$");
    ASSERT_FALSE(box.empty()) << "the error box";
    // Return closes the box once it has the focus; a busy machine may take a while.
    for (int i = 0; i < 100 && x.Tool("xdotool search --onlyvisible --name '^demo_program$'").find(box) !=
                                   std::string::npos;
         ++i) {
        x.PressKey("Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(program.running());
    x.PressKey("Escape");
    EXPECT_EQ(program.wait(std::chrono::seconds(20)), 1) << program.errors();
}

}  // namespace
