// A window manager that is still starting may let a window's request to be mapped
// drop (a session's programs start beside it): tariffupdate's window asks again, so
// that it comes on the screen, its job runs, and a failed job's error box shows.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/loopback_socket.h"
#include "x_server.h"

namespace {

// Takes the screen's map and configure requests as a window manager does, lets
// the first map request drop, and grants the others as they are asked.
class DroppingWindowManager {
public:
    // Selecting substructure redirect on the root makes every map and configure request of
    // top-level windows come to this client instead of taking effect. The X server lets only one
    // client hold that selection, so a refusal means another window manager is running. The
    // serving thread starts last, once the connection and the stop pipe exist.
    explicit DroppingWindowManager(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr), &xcb_disconnect) {
        if (xcb_connection_has_error(connection_.get()) != 0) throw std::runtime_error("no X connection");
        xcb_connection_t* c = connection_.get();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        // Waits for the checked request's reply here, before any client window exists; the error,
        // if any, is freed with free because xcb allocates it.
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> refused(
            xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)),
            &std::free);
        if (refused) throw std::runtime_error("another window manager runs");
        if (pipe(stop_) != 0) throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] { Serve(); });
    }
    // The byte on the stop pipe wakes Serve's poll and ends it. The thread is joined before the
    // pipe is closed, and the connection, a member, is disconnected only after this body.
    ~DroppingWindowManager() {
        (void)!write(stop_[1], "s", 1);
        thread_.join();
        close(stop_[0]);
        close(stop_[1]);
    }
    DroppingWindowManager(const DroppingWindowManager&) = delete;
    DroppingWindowManager& operator=(const DroppingWindowManager&) = delete;

    bool Dropped() const { return dropped_; }

private:
    // Blocks in poll on the X connection and the stop pipe. After each wake it handles every event
    // already queued, then flushes the map and configure requests Handle queued, since xcb only
    // buffers them. It returns on a poll failure, a stop byte or a broken connection.
    void Serve() {
        xcb_connection_t* c = connection_.get();
        for (;;) {
            pollfd waits[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(waits, 2, -1) < 0 || waits[1].revents != 0) return;
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                Handle(*event);
                std::free(event);
            }
            xcb_flush(c);
            if (xcb_connection_has_error(c) != 0) return;
        }
    }

    void Handle(const xcb_generic_event_t& event) {
        xcb_connection_t* c = connection_.get();
        // The top bit marks events delivered by SendEvent; masking it lets those match as well.
        switch (event.response_type & 0x7F) {
        case XCB_MAP_REQUEST: {
            const auto& request = reinterpret_cast<const xcb_map_request_event_t&>(event);
            // The exchange returns the old value, which is false only for the first map request.
            // That request is left unanswered, so its window stays unmapped; each later request is
            // granted.
            if (!dropped_.exchange(true)) return;
            xcb_map_window(c, request.window);
            return;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto& request = reinterpret_cast<const xcb_configure_request_event_t&>(event);
            // X takes the values in the order of the mask's bits, lowest first, which is the order
            // of these checks. Seven is the number of fields a configure request can carry, and
            // the request is granted unchanged.
            std::uint32_t values[7];
            int count = 0;
            const std::uint16_t mask = request.value_mask;
            if (mask & XCB_CONFIG_WINDOW_X) values[count++] = static_cast<std::uint32_t>(request.x);
            if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = static_cast<std::uint32_t>(request.y);
            if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = request.width;
            if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = request.height;
            if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = request.border_width;
            if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = request.sibling;
            if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = request.stack_mode;
            xcb_configure_window(c, request.window, mask, values);
            return;
        }
        default:
            return;
        }
    }

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
    std::atomic<bool> dropped_{false};
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The error box: the dialog named after the program; empty while none is mapped.
std::string ErrorBox(const uitest::XServer& display) {
    const std::string found = display.Tool(
        "sh -c 'for w in $(xdotool search --onlyvisible --name \"^tariffupdate\\$\"); do "
        "xprop -id \"$w\" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG && echo \"$w\"; done'");
    // xdotool may list several windows; only the first line's id is kept, and an empty output
    // gives an empty string.
    return found.substr(0, found.find('\n'));
}

TEST(DroppedMapRequest, TheWindowIsMappedAgainAndTheFailedJobsBoxShows) {
    const uitest::XServer display;
    // Created before the program starts, so the redirect is in place when the program's window
    // first asks to be mapped.
    const DroppingWindowManager manager(display.Display());
    // A port the job cannot log in through, so the job fails and the error box is due.
    const testing_support::LoopbackSocket refusing = testing_support::openLoopbackSocket(0);
    auto environment = display.ClientEnvironment();
    environment.insert(environment.end(), {{"MYSQL_HOST", "127.0.0.1"},
                                           {"MYSQL_TCP_PORT", std::to_string(refusing.port)},
                                           {"LSAN_OPTIONS", "suppressions=" LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    testing_support::BackgroundProgram program({TARIFFUPDATE_PROGRAM, "--no-defaults"}, environment);

    std::string box;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Checks every 100 ms and stops early if the program exits. It gives up after 60 s, so a
    // window that never comes back fails the expectations instead of hanging.
    while (box.empty() && program.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        box = ErrorBox(display);
    }
    close(refusing.fd);
    EXPECT_TRUE(manager.Dropped()) << "the window's first request to be mapped was let drop";
    EXPECT_FALSE(box.empty()) << program.errors();
    EXPECT_TRUE(program.running()) << "the box waits for the user";
}

}  // namespace
