#include "tests/tariffupdate/program_test.h"

#include <stdexcept>
#include <thread>

#include "tests/support/background_program.h"
#include "tests/support/statement_texts.h"
#include "tests/tarifa2020/embedded_list.h"

namespace tariffupdate_test {

int TariffupdateTest::mergedRows(const std::string& database) const {
    try {
        return std::stoi(sql_.value("SELECT COUNT(*) FROM `" + database + "`.tarifi WHERE y2020=1"));
    } catch (const std::runtime_error&) {
        return 0;
    }
}

bool TariffupdateTest::mergeReached(const std::string& database, std::size_t position) const {
    const std::string code(tariffupdate::test::embeddedRows().at(position).code);
    // The lookup's text ends in its code, quoted; the list's codes are in ascending order.
    return sql_.value("SELECT COUNT(*) FROM information_schema.processlist WHERE db='" + database +
                      "' AND info LIKE 'select *%from tarifi%where tarifa=%' AND "
                      "SUBSTRING_INDEX(SUBSTRING_INDEX(info, '''', 2), '''', -1) >= '" + code + "'") != "0";
}

void TariffupdateTest::waitForRunLockFree(std::chrono::steady_clock::time_point deadline) const {
    while (sql_.value("SELECT IS_FREE_LOCK('" + statement_texts::tariffupdate::kLockName + "')") != "1" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TariffupdateTest::interruptMerge(const std::string& database, std::size_t codesBeforeKill) {
    testing_support::BackgroundProgram program(testing_support::consoleCommand("tariffupdate", server_),
                                               testing_support::consoleEnvironment());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (program.running() && !mergeReached(database, codesBeforeKill) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(program.kill()) << "the program ended before its merge of " << database
                                << " could be interrupted (exit code " << program.exitCode() << ")";
    waitForRunLockFree(deadline);
}

}  // namespace tariffupdate_test
