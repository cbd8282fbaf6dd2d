// A failed run's advice: a cause that passes by itself says a new start finishes the
// job, one that every new start would meet again says what to fix first, in both
// programs' summaries, JSON objects and log lines alike.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <ostream>
#include <stdexcept>

#include "alter/AlterSummary.h"
#include "live/failure_advice.h"
#include "mysql/net/errors.h"
#include "rtl/exception.h"
#include "tariffupdate/SummaryReport.h"
#include "tests/summary/summary_steps.h"

namespace {

using nlohmann::json;
using rtl::Remedy;

struct Cause {
    const char* name;
    std::function<void()> raise;
    Remedy remedy;
    const char* fixNames;  // a part of what the summary says to fix; empty for StartAgain
};

void PrintTo(const Cause& cause, std::ostream* out) { *out << cause.name; }

// Each case throws the exception the database client raises for a server error, with its code and
// message. The helper is [[noreturn]] so the lambdas in kCauses need no return path and the table
// reads as pairs of code and message.
[[noreturn]] void serverError(int code, const char* text) { throw mysql::EMyError(code, text); }

// One row per way a run can stop. The rows cover server and client error codes, a signal, the
// program's own startAgain and fixFirst helpers, std::bad_alloc and a plain std::runtime_error.
// The last two rows expect RemoveCause, the remedy for errors that are neither passing nor named.
// The two packet rows differ in their fragment: max_allowed_packet for code 1153 and
// max-allowed-packet for code 2020, so each advice must name its own spelling.
const Cause kCauses[] = {
    {"LostConnection", [] { serverError(2013, "Lost connection to MySQL server during query"); }, Remedy::StartAgain,
     ""},
    {"ServerGone", [] { serverError(2006, "MySQL server has gone away"); }, Remedy::StartAgain, ""},
    {"Killed", [] { serverError(1927, "Connection was killed"); }, Remedy::StartAgain, ""},
    {"Interrupted", [] { serverError(1317, "Query execution was interrupted"); }, Remedy::StartAgain, ""},
    {"Signal", [] { throw mysql::EInterrupted("interrupted by SIGTERM"); }, Remedy::StartAgain, ""},
    {"LockWaitTimeout", [] { serverError(1205, "Lock wait timeout exceeded; try restarting transaction"); },
     Remedy::StartAgain, ""},
    {"DiskFull", [] { serverError(1021, "Disk full (./baza/tarifi.MYD); waiting for someone to free some space..."); },
     Remedy::StartAgain, ""},
    {"TableFull", [] { serverError(1114, "The table 'tarifi' is full"); }, Remedy::StartAgain, ""},
    {"AnotherRunsLock", [] { throw live::startAgain("Another tariff update is running", "when that run has ended"); },
     Remedy::StartAgain, ""},
    {"AccessDenied", [] { serverError(1045, "Access denied for user 'maint'@'localhost' (using password: YES)"); },
     Remedy::FixFirst, "password"},
    {"DatabaseDenied", [] { serverError(1044, "Access denied for user 'maint'@'localhost' to database 'baza'"); },
     Remedy::FixFirst, "privileges"},
    {"PrivilegeMissing",
     [] { serverError(1142, "ALTER command denied to user 'maint'@'localhost' for table 'tarifi'"); }, Remedy::FixFirst,
     "privileges"},
    {"ReadOnly", [] { serverError(1290, "The MariaDB server is running with the --read-only option"); },
     Remedy::FixFirst, "read-only"},
    {"PacketTooLarge", [] { serverError(1153, "Got a packet bigger than 'max_allowed_packet' bytes"); },
     Remedy::FixFirst, "max_allowed_packet"},
    {"CharacterSetCheck",
     [] { throw live::fixFirst("New codes would not get the description", "default-character-set=cp1251"); },
     Remedy::FixFirst, "default-character-set=cp1251"},
    {"MarkedAsCrashed", [] { serverError(145, "Table './baza/tarifi' is marked as crashed and should be repaired"); },
     Remedy::FixFirst, "REPAIR TABLE baza.tarifi"},
    {"CrashedOnRepair",
     [] { serverError(1195, "Table './gbaza/korisnik' is marked as crashed and last (automatic?) repair failed"); },
     Remedy::FixFirst, "REPAIR TABLE gbaza.korisnik"},
    {"IndexFileCrashed", [] { serverError(126, "Index file is crashed"); }, Remedy::FixFirst, "REPAIR TABLE on it"},
    {"Unreachable",
     [] {
         // An unreachable server carries, besides its code and message, where the program tried
         // and what the system answered. AnUnreachableServerNamesWhereAndWhy below shows how these
         // two end up in the advice detail.
         throw mysql::EUnreachable(2003, "Can't connect to MySQL server on '127.0.0.1' (10061)", "127.0.0.1 port 3306",
                                   "Connection refused");
     },
     Remedy::StartAgain, ""},
    {"OutOfMemory", [] { throw std::bad_alloc(); }, Remedy::StartAgain, ""},
    {"ClientPacketLimit", [] { serverError(2020, "Got packet bigger than 'max_allowed_packet' bytes"); },
     Remedy::FixFirst, "max-allowed-packet"},
    {"DuplicateRow", [] { serverError(1062, "Duplicate entry '5' for key 'PRIMARY'"); }, Remedy::RemoveCause, ""},
    {"ProgramsOwnCheck", [] { throw std::runtime_error("something else"); }, Remedy::RemoveCause, ""},
};

// Runs the cause the way a real run meets it, by throwing, and hands the caught exception to
// live::adviceFor. The classification therefore works from a std::exception reference, not from a
// static type. The empty Advice at the end is reached only if raise does not throw.
rtl::Advice adviceOf(const Cause& cause) {
    try {
        cause.raise();
    } catch (const std::exception& error) {
        return live::adviceFor(error);
    }
    return {};
}

// What each summary must say after "nothing was changed"/"stays done".
void expectAdvice(const std::string& text, const Cause& cause, const char* job) {
    // Each remedy has its own wording. A StartAgain advice must say "a new start" and carry
    // neither the FixFirst nor the RemoveCause phrase, so wording of one remedy never leaks into
    // another. FixFirst needs the fixed lead-in and the cause's fragment, for example "REPAIR
    // TABLE baza.tarifi" for MarkedAsCrashed.
    switch (cause.remedy) {
    case Remedy::StartAgain:
        EXPECT_NE(text.find(std::string("a new start ")), std::string::npos) << text;
        EXPECT_EQ(text.find("fails the same way"), std::string::npos) << text;
        EXPECT_EQ(text.find("cause of the error"), std::string::npos) << text;
        break;
    case Remedy::FixFirst:
        EXPECT_NE(text.find("every new start fails the same way until this is fixed: "), std::string::npos) << text;
        EXPECT_NE(text.find(cause.fixNames), std::string::npos) << text;
        break;
    case Remedy::RemoveCause:
        EXPECT_NE(text.find(std::string("once the cause of the error is removed")), std::string::npos) << text;
        break;
    }
    // Every remedy must name the job after " the ": "update" in tariffupdate, "job" in a normal
    // alter run and "undo" in undo runs of both, as in "a new start finishes the update".
    EXPECT_NE(text.find(std::string(" the ") + job), std::string::npos) << text;
}

class FailureAdvice : public testing::TestWithParam<Cause> {};

// Begin, Found and Reached come first so the failed database has a state and a stopping point.
// Fail then attaches the advice, and the same advice is checked in the text, in the first log line
// and in the JSON advice string.
TEST_P(FailureAdvice, TariffupdateSummaryJsonAndLogSayWhetherToStartAgainOrFixFirst) {
    const Cause& cause = GetParam();
    const rtl::Advice advice = adviceOf(cause);
    // ASSERT rather than EXPECT: with a wrong remedy, every check below would fail with it, so the
    // case stops here.
    ASSERT_EQ(advice.remedy, cause.remedy);

    tariffupdate::UpdateSummary summary;
    summary.Begin("baza");
    summary.Found(tariffupdate::Finding::NeedsUpdate);
    summary.Reached(tariffupdate::Step::CreateStaging);
    summary.Fail("the error", advice);
    const std::string text = tariffupdate::summaryText(summary);
    expectAdvice(text, cause, "update");
    EXPECT_NE(text.find("nothing was changed in baza; "), std::string::npos) << text;
    expectAdvice(tariffupdate::summaryLogLines(summary).at(0).text, cause, "update");

    const json parsed = json::parse(tariffupdate::summaryJson(summary));
    // The JSON remedy is compared against rtl::remedyName, so the spelling comes from that one
    // function, for example "start-again" as the unreachable-server test elsewhere expects.
    EXPECT_EQ(parsed["databases"][0]["remedy"], rtl::remedyName(cause.remedy));
    expectAdvice(parsed["databases"][0]["advice"].get<std::string>(), cause, "update");
}

// alter's Reached takes free text for its stopping point rather than a step value. Its job word in
// the advice is "job".
TEST_P(FailureAdvice, AlterSummaryJsonAndLogSayWhetherToStartAgainOrFixFirst) {
    const Cause& cause = GetParam();
    alter::AlterSummary summary;
    summary.Begin("gbaza");
    summary.Reached("altering korisnik.odobrenie");
    summary.Fail("the error", adviceOf(cause));
    expectAdvice(alter::summaryText(summary), cause, "job");
    expectAdvice(alter::summaryLogLines(summary).at(0).text, cause, "job");
    const json parsed = json::parse(alter::summaryJson(summary));
    EXPECT_EQ(parsed["databases"][0]["remedy"], rtl::remedyName(cause.remedy));
}

// A dry run meets what the run would meet (a refused login, missing privileges,
// an unreachable server): it gives the same advice, for an update and an undo.
TEST_P(FailureAdvice, DryRunsGiveTheSameAdviceAsTheRun) {
    // The first constructor argument makes a dry run, as the "(dry run)" text checked below shows;
    // the second makes it an undo. Fail comes straight after Begin, with no Found or Reached, the
    // way a dry run stops at its first check.
    const Cause& cause = GetParam();
    for (const bool undo : {false, true}) {
        SCOPED_TRACE(undo ? "undo" : "update");
        const char* job = undo ? "undo" : "update";
        tariffupdate::UpdateSummary update(true, undo);
        update.Begin("baza");
        update.Fail("the error", adviceOf(cause));
        const std::string text = tariffupdate::summaryText(update);
        EXPECT_NE(text.find("nothing was changed (dry run); "), std::string::npos) << text;
        expectAdvice(text, cause, job);
        expectAdvice(tariffupdate::summaryLogLines(update).at(0).text, cause, job);
        expectAdvice(json::parse(tariffupdate::summaryJson(update))["databases"][0]["advice"].get<std::string>(), cause,
                     job);

        alter::AlterSummary alterSummary(true, undo);
        alterSummary.Begin("gbaza");
        alterSummary.Fail("the error", adviceOf(cause));
        // Unlike tariffupdate, which says "update", alter's non-undo advice says "job"; both say
        // "undo" for an undo.
        const char* alterJob = undo ? "undo" : "job";
        expectAdvice(alter::summaryText(alterSummary), cause, alterJob);
        expectAdvice(json::parse(alter::summaryJson(alterSummary))["databases"][0]["advice"].get<std::string>(), cause,
                     alterJob);
    }
}

// The name generator uses each row's name field, so a failure reads as
// Causes/FailureAdvice.Test/LostConnection rather than as an index.
INSTANTIATE_TEST_SUITE_P(Causes, FailureAdvice, testing::ValuesIn(kCauses),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The detail is built as "once the server can be reached (" + where + ": " + answer + "; is it
// running?)". With the socket case this gives the expected string; the error message itself does
// not appear in it.
TEST(FailureAdvice, AnUnreachableServerNamesWhereAndWhy) {
    const mysql::EUnreachable error(2002, "Can't connect to local server through socket '/run/x.sock' (2)",
                                    "the socket '/run/x.sock'", "No such file or directory");
    EXPECT_EQ(live::adviceFor(error).detail,
              "once the server can be reached (the socket '/run/x.sock': No such file or directory; is it running?)");
}

// messageOf gives fixed words for std::bad_alloc instead of its what() text, which the standard
// leaves to the implementation.
TEST(FailureAdvice, OutOfMemoryIsToldInWords) {
    EXPECT_EQ(rtl::messageOf(std::bad_alloc()), "out of memory: the system gave the program no more memory");
}

// The Advice is given directly as a remedy and detail. The text line is two spaces, "a new start
// finishes the update", a space, then the detail.
TEST(FailureAdvice, AnUpdateBegunBeforeTheErrorIsFinishedByTheNextStart) {
    tariffupdate::UpdateSummary summary;
    summary.Begin("baza");
    summary.Found(tariffupdate::Finding::Unfinished);
    summary.Reached(tariffupdate::Step::Merge);
    summary.Fail("Lost connection to MySQL server during query", {Remedy::StartAgain, "once the server answers again"});
    EXPECT_NE(tariffupdate::summaryText(summary).find("  a new start finishes the update once the server answers again\n"),
              std::string::npos)
        << tariffupdate::summaryText(summary);
}

}  // namespace
