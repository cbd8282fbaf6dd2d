// Two starts against the same server: whichever logs in second finds the update's
// lock taken, changes nothing and says so; the other finishes, and the tables end
// exactly as after one run, with no code inserted twice. A lock held by another
// machine's run (any other connection) stops a start the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <thread>

#include "mysql/connection.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/support/background_program.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

// The same name the program locks under. lockHeld and the GET_LOCK of the second test ask the
// server about this name, so both see the program's lock.
const std::string& kLockName = statement_texts::tariffupdate::kLockName;
// The loser's whole standard error, trailing newline included. Both tests compare it exactly, so
// any change to the program's wording must be made here too.
const std::string kLockTaken =
    "tariffupdate: Another tariff update is running on this server (it holds the lock 'tariffupdate of "
    "baza.tarifi and baza1.tarifi'): this start changed nothing. Start it again when that run has ended.\n";
// The opis value given to inserted codes (the reference update writes the same bytes).
// codesInsertedTwice filters on it through hexLiteral, so the bytes reach the server unchanged.
const std::string kNewCodeDescription = "\xF2\xE0\xF0\xE8\xF4\xE0 2020";

// When the second start is launched relative to the first. Only with Together may either run win;
// every other moment waits for a sign that the first already holds the lock.
enum class Moment {
    Together,        // both started at once: either may win
    LockTaken,       // the first holds the lock, before its first change
    PrimaryMerge,    // the first is merging baza
    SecondaryMerge,  // the first is merging baza1
};

struct SecondStart {
    const char* name;
    Moment moment;
};

// Each entry becomes one instantiation, and its name becomes the test-name suffix through the
// INSTANTIATE lambda.
const SecondStart kSecondStarts[] = {
    {"Together", Moment::Together},
    {"WhileTheFirstHoldsTheLock", Moment::LockTaken},
    {"DuringThePrimaryMerge", Moment::PrimaryMerge},
    {"DuringTheSecondaryMerge", Moment::SecondaryMerge},
};

// Lets gtest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const SecondStart& value, std::ostream* out) { *out << value.name; }

// Reads the whole file. If the file cannot be opened, the stream copies nothing and the result is
// "", so an absent error file compares equal to an empty one.
std::string fileText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class OneRunAtATime : public TariffupdateTest {
protected:
    // Both databases get the same 3000 fixture rows: baza with a primary key, baza1 with only an
    // index. The static vector is built once per process and reused by every call.
    void prepare() {
        static const std::vector<TarifiRow> rows = fixtureRows(3000);
        createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, rows);
        createDatabaseWithTarifi(sql_, "baza1", KeyLayout::IndexOnly, rows);
    }

    // The name is made unique per process by the pid and per start by which, e.g. TempDir +
    // "tariffupdate_4242_first.err", so parallel test processes never share a file.
    std::string errorFile(const char* which) const {
        return ::testing::TempDir() + "tariffupdate_" + std::to_string(::getpid()) + "_" + which + ".err";
    }

    // Runs the program in the background with its standard error going to the given file. The
    // returned object is what waitFor and wait act on.
    BackgroundProgram start(const std::string& errors) const {
        return BackgroundProgram(testing_support::consoleCommand("tariffupdate", server_),
                                 testing_support::consoleEnvironment(), errors);
    }

    // IS_USED_LOCK gives the holder's connection id, or NULL when the lock is free. The query
    // therefore yields "1" while any connection holds the lock.
    bool lockHeld() const { return sql_.value("SELECT IS_USED_LOCK('" + kLockName + "') IS NOT NULL") == "1"; }

    // Waits while the program runs and the condition does not hold yet.
    void waitFor(BackgroundProgram& program, const std::function<bool()>& condition) const {
        // The three-minute cap keeps a run that never reaches the condition from hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (program.running() && !condition() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The only check is that the first run is still alive, so that the second start overlaps
        // it.
        ASSERT_TRUE(program.running()) << "the first run ended before the moment of the second start";
    }

    // Codes that a run inserted more than once.
    std::string codesInsertedTwice(const std::string& database) const {
        // Groups the rows that carry the new-code description by tarifa and counts the groups with
        // more than one row. "0" means each new code was inserted at most once.
        return sql_.value("SELECT COUNT(*) FROM (SELECT tarifa FROM `" + database + "`.tarifi WHERE opis=" +
                          hexLiteral(kNewCodeDescription) + " GROUP BY tarifa HAVING COUNT(*) > 1) twice");
    }
};

class TwoStarts : public OneRunAtATime, public ::testing::WithParamInterface<SecondStart> {};

TEST_P(TwoStarts, TheSecondChangesNothingAndTheTablesEndAsAfterOneRun) {
    prepare();
    // This run alone gives the table contents that the two overlapping runs must end at.
    const testing_support::ProgramRun uninterrupted = runTariffupdate();
    ASSERT_EQ(uninterrupted.exitCode, 0) << uninterrupted.err;
    const ResultRows primaryAfterOneRun = tableContent(sql_, "baza");
    const ResultRows secondaryAfterOneRun = tableContent(sql_, "baza1");
    // Builds the tables again so the overlapping runs begin where the reference run began.
    prepare();

    const std::string firstErrors = errorFile("first");
    const std::string secondErrors = errorFile("second");
    BackgroundProgram first = start(firstErrors);
    switch (GetParam().moment) {
        case Moment::Together:
            break;
        case Moment::LockTaken:
            // ASSERT_NO_FATAL_FAILURE carries waitFor's fatal failure up to here, since an ASSERT
            // inside waitFor returns only from waitFor.
            ASSERT_NO_FATAL_FAILURE(waitFor(first, [&] { return lockHeld(); }));
            break;
        case Moment::PrimaryMerge:
            // Waits until the first run's merge of baza has come to the 300th code of the list, so
            // the second start lands mid-merge.
            ASSERT_NO_FATAL_FAILURE(waitFor(first, [&] { return mergeReached("baza", 300); }));
            break;
        case Moment::SecondaryMerge:
            ASSERT_NO_FATAL_FAILURE(waitFor(first, [&] { return mergeReached("baza1", 300); }));
            break;
    }
    BackgroundProgram second = start(secondErrors);
    // The second start is awaited first because it should stop at once on the lock; the first then
    // runs to its end.
    const int secondExit = second.wait();
    const int firstExit = first.wait();

    // Started together, either one may take the lock first.
    const bool firstWon = firstExit == 0;
    EXPECT_EQ(firstWon ? secondExit : firstExit, 1) << "exit codes " << firstExit << " and " << secondExit;
    EXPECT_EQ(fileText(firstWon ? firstErrors : secondErrors), "");
    EXPECT_EQ(fileText(firstWon ? secondErrors : firstErrors), kLockTaken);
    // Only a start made together with the first can win; at every other moment the first already
    // held the lock.
    if (GetParam().moment != Moment::Together) {
        EXPECT_TRUE(firstWon);
    }

    EXPECT_EQ(contentDifference(primaryAfterOneRun, tableContent(sql_, "baza")), "");
    EXPECT_EQ(contentDifference(secondaryAfterOneRun, tableContent(sql_, "baza1")), "");
    // Counts arrive as text from sql_.value, hence "0".
    EXPECT_EQ(codesInsertedTwice("baza"), "0");
    EXPECT_EQ(codesInsertedTwice("baza1"), "0");
    ::unlink(firstErrors.c_str());
    ::unlink(secondErrors.c_str());
}

INSTANTIATE_TEST_SUITE_P(Moments, TwoStarts, ::testing::ValuesIn(kSecondStarts),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(OneRunAtATime, LockHeldByAnotherConnectionStopsTheStartBeforeAnyChange) {
    prepare();
    // Checksums taken before the start, to show that the refused start changed neither table.
    const std::string primaryBefore = checksum(sql_, "baza.tarifi");
    const std::string secondaryBefore = checksum(sql_, "baza1.tarifi");

    mysql::ConnectParams params;
    params.host = server_.host;
    params.port = server_.port;
    params.password = server_.password;
    // A connection of its own, separate from sql_ and from the program's. The lock is held here,
    // outside any run of the program.
    mysql::TMyConnection otherRun(params);
    otherRun.Open();
    // GET_LOCK with timeout 0 returns 1 only if it takes the lock at once. Asserting this
    // guarantees the lock is held before the program starts.
    ASSERT_EQ(otherRun.Execute("SELECT GET_LOCK('" + kLockName + "', 0)").rows.at(0).at(0), "1");

    const testing_support::ProgramRun run = runTariffupdate();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, kLockTaken);
    EXPECT_NE(run.out.find("stopped while taking the lock of the update: Another tariff update"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(checksum(sql_, "baza.tarifi"), primaryBefore);
    EXPECT_EQ(checksum(sql_, "baza1.tarifi"), secondaryBefore);
    // Neither a staging table nor the y2020 column exists, so the start stopped before its first
    // schema change.
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
    EXPECT_FALSE(columnExists(sql_, "baza", "y2020"));

    otherRun.Close();  // the server frees the lock with the connection, a moment later
    // Polls up to 30 s for the server to free the lock. The start that follows must then succeed,
    // showing the refused start left nothing that blocks later runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lockHeld() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const testing_support::ProgramRun afterwards = runTariffupdate();
    EXPECT_EQ(afterwards.exitCode, 0) << afterwards.err;
}

}  // namespace
}  // namespace tariffupdate_test
