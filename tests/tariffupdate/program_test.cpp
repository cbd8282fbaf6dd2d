/*
 * These are the helpers of the whole-program test base, and each reads the test server through
 * sql_ while the program may be running. They count the merged rows, ask whether a running merge
 * has reached a code, wait for the server to free the update's lock, and kill a run partway
 * through its merge. interruptMerge uses the others in order: it starts the program, polls
 * mergeReached, kills the program and then waits in waitForRunLockFree, so that the next start is
 * not refused for the lock.
 */
#include "tests/tariffupdate/program_test.h"

#include <stdexcept>
#include <thread>

#include "tests/support/background_program.h"
#include "tests/support/statement_texts.h"
#include "tests/support/merge_progress.h"

namespace tariffupdate_test {

int TariffupdateTest::mergedRows(const std::string& database) const {
    try {
        // A query failure reported as std::runtime_error, such as before tarifi has y2020, counts
        // as 0 merged rows.
        return std::stoi(sql_.value("SELECT COUNT(*) FROM `" + database + "`.tarifi WHERE y2020=1"));
    } catch (const std::runtime_error&) {
        return 0;
    }
}

bool TariffupdateTest::mergeReached(const std::string& database, std::size_t position) const {
    return testing_support::mergeReached(sql_, database, position);
}

void TariffupdateTest::waitForRunLockFree(std::chrono::steady_clock::time_point deadline) const {
    // IS_FREE_LOCK yields "1" once no connection holds the lock. At the deadline this returns
    // without any failure.
    while (sql_.value("SELECT IS_FREE_LOCK('" + statement_texts::tariffupdate::kLockName + "')") != "1" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TariffupdateTest::interruptMerge(const std::string& database, std::size_t codesBeforeKill) {
    testing_support::BackgroundProgram program(testing_support::consoleCommand("tariffupdate", server_),
                                               testing_support::consoleEnvironment());
    // This one deadline also bounds waitForRunLockFree, so waiting for the merge and then for the
    // lock share three minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (program.running() && !mergeReached(database, codesBeforeKill) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // kill returns false when the program has already exited, i.e. the merge ended before the
    // chosen code.
    ASSERT_TRUE(program.kill()) << "the program ended before its merge of " << database
                                << " could be interrupted (exit code " << program.exitCode() << ")";
    waitForRunLockFree(deadline);
}

}  // namespace tariffupdate_test
