#include "live/lock_wait.h"

#include <algorithm>
#include <thread>

#include "live/failure_advice.h"
#include "live/wait_text.h"
#include "mysql/net/errors.h"
#include "rtl/interruption.h"

namespace live {
namespace {

std::string secondsText(std::chrono::seconds seconds) { return std::to_string(seconds.count()) + " s"; }

std::chrono::seconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
}

// The pause between two tries, in short slices: its text is brought up to date
// each second (a desktop window answers meanwhile) and a noted signal ends it at
// once, to be raised by the next try's statement.
void pauseBetweenTries(mysql::TMyConnection& connection, std::string_view what, std::chrono::steady_clock::time_point start,
                       int tries) {
    constexpr auto kSlice = std::chrono::milliseconds(250);
    const auto end = std::chrono::steady_clock::now() + kLockPause;
    while (true) {
        connection.ShowWait(lockPauseText(what, since(start), tries));
        const auto now = std::chrono::steady_clock::now();
        if (now >= end || rtl::interruptingSignal() != 0) return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, kSlice));
    }
}

}  // namespace

std::string sessionLockTimeoutsSql() {
    const std::string seconds = std::to_string(kLockTry.count());
    return "SET SESSION lock_wait_timeout=" + seconds + ", innodb_lock_wait_timeout=" + seconds;
}

void limitLockWaits(mysql::TMyConnection& connection) { connection.Execute(sessionLockTimeoutsSql()); }

void retryLockWaits(mysql::TMyConnection& connection, std::string_view what, const std::function<void()>& attempt) {
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::seconds total = connection.Params().lockWaitTotal;
    // The pauses are shown where the connection shows its waits, and taken away
    // however the tries end; a try's wait is told as the whole wait so far.
    struct PauseShown {
        mysql::TMyConnection& connection;
        bool shown = false;
        ~PauseShown() {
            connection.CountWaitsFrom(std::nullopt);
            if (shown) connection.ShowWait("");
        }
    } pause{connection};
    connection.CountWaitsFrom(start);
    for (int tries = 1;; ++tries) {
        try {
            attempt();
            return;
        } catch (const mysql::EMyError& error) {
            if (error.errorCode() != kLockWaitTimeoutError) throw;
            // Another try must fit into what is left, pause included.
            if (since(start) + kLockPause + kLockTry > total) {
                throw startAgain("Waited " + secondsText(since(start)) + " in all for " + std::string(what) +
                                     ", which other connections kept in use (" + std::to_string(tries) +
                                     " tries of " + secondsText(kLockTry) + " each, " + secondsText(kLockPause) +
                                     " apart, so that the application's statements could run)",
                                 "when that table is free (or allow a longer wait with --lock-wait-timeout)");
            }
        }
        pause.shown = true;
        pauseBetweenTries(connection, what, start, tries);
    }
}

}  // namespace live
