#pragma once
// Watches the window's thread from a thread of its own. The window's thread
// says now and then that it answers; when it has not for a while (its display
// stopped answering and the toolkit waits for it: a stalled ssh -X, a hung or
// stopped X server) the watch asks what to do, again each tick, until that is
// done. Once the program has written its summary, what is left (closing the
// window, taking the toolkit down, both of which wait for the display) gets a
// time of its own, after which the process ends with the run's exit code.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace ui {

class DisplayWatch {
public:
    using Clock = std::chrono::steady_clock;
    // silent: how long the window has not answered; true once it has been
    // dealt with. Asked only past kFirstAsk.
    explicit DisplayWatch(std::function<bool(std::chrono::milliseconds silentFor)> silent);
    ~DisplayWatch();
    DisplayWatch(const DisplayWatch&) = delete;
    DisplayWatch& operator=(const DisplayWatch&) = delete;

    // From the window's thread: it answers.
    void Answered();
    // The loop has ended: the process must end within the grace, else it ends
    // with this exit code. Nothing is asked from then on; the first call counts.
    void Ending(int exitCode, std::chrono::milliseconds grace);

    static constexpr std::chrono::milliseconds kTick{100};
    static constexpr std::chrono::milliseconds kFirstAsk{1000};

private:
    void Watch();

    std::function<bool(std::chrono::milliseconds)> silent_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool dealtWith_ = false;
    bool asking_ = false;  // silent_ runs: the forms it reaches must outlive it
    Clock::time_point answered_ = Clock::now();
    std::optional<Clock::time_point> endBy_;
    int exitCode_ = 1;
    std::thread thread_;  // last: starts once the rest is set
};

}  // namespace ui
