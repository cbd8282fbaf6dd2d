/*
 * A watcher thread, started last in the constructor, wakes every kTick to compare how long it has
 * been since Answered last stamped answered_ against kFirstAsk, or, after Ending, against the
 * deadline. Every shared field is used under mutex_, and wake_ both ends the sleep on destruction
 * and lets Ending wait out a callback that is already running.
 */
#include "ui/display_watch.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ui {

DisplayWatch::DisplayWatch(std::function<bool(std::chrono::milliseconds silentFor)> silent)
    : silent_(std::move(silent)), thread_([this] { Watch(); }) {}

DisplayWatch::~DisplayWatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DisplayWatch::Answered() {
    const std::lock_guard<std::mutex> lock(mutex_);
    answered_ = Clock::now();
}

void DisplayWatch::Ending(int exitCode, std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks while silent_ runs with the lock released, so a deadline never starts in the middle
    // of its work.
    wake_.wait(lock, [this] { return !asking_; });
    if (endBy_) return;
    exitCode_ = exitCode;
    endBy_ = Clock::now() + grace;
}

void DisplayWatch::Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, kTick, [this] { return stopping_; })) {
        const Clock::time_point now = Clock::now();
        if (endBy_) {
            if (now < *endBy_) continue;
            // The summary is out; the toolkit waits for a display that does not answer.
            std::fflush(nullptr);
            std::_Exit(exitCode_);
        }
        const auto silentFor = std::chrono::duration_cast<std::chrono::milliseconds>(now - answered_);
        // Once silent_ has returned true it is not asked again; with kFirstAsk at 1000 ms, a
        // silence of 1500 ms asks and one of 900 ms does not.
        if (dealtWith_ || silentFor < kFirstAsk) continue;
        asking_ = true;
        lock.unlock();  // the process may end there
        const bool dealtWith = silent_(silentFor);
        lock.lock();
        asking_ = false;
        dealtWith_ = dealtWith;
        wake_.notify_all();
    }
}

}  // namespace ui
