// The summary of real runs and of the dry run before each, against the tables: the
// dry run changes nothing and sends nothing that writes, its figures are those of the
// run that follows it, and both agree with what the run did to tarifi.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <thread>

#include "tests/support/general_log.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/support/background_program.h"
#include "tests/tariffupdate/program_test.h"
#include "tests/tariffupdate/reference_update.h"
#include "tests/tariffupdate/table_changes.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

using nlohmann::json;

const char* const kCountKeys[] = {"codes_updated", "rows_updated", "rows_new_rate", "rows_new_unit",
                                  "rows_new_vat",  "codes_added",  "rows_not_in_list", "columns_added",
                                  "staging_dropped"};

enum class Start {
    Fresh,            // both databases with a 2019 tarifi
    Updated,          // both already updated
    NoSecondary,      // baza only
    HiddenSecondary,  // baza1 exists, the account may not see it
    Interrupted,      // baza's merge killed half-way
    InterruptedStagingDropped,  // and its staging table dropped since, as if it were junk
};

struct Case {
    const char* name;
    Start start;
    const char* dryStates;   // per database, in the dry run
    const char* realStates;  // and in the run after it
};

void PrintTo(const Case& value, std::ostream* out) { *out << value.name; }

const Case kCases[] = {
    {"Fresh", Start::Fresh, "pending pending", "updated updated"},
    {"AlreadyUpdated", Start::Updated, "up-to-date up-to-date", "up-to-date up-to-date"},
    {"NoSecondary", Start::NoSecondary, "pending absent", "updated absent"},
    {"SecondaryInvisibleToTheAccount", Start::HiddenSecondary, "pending absent", "updated absent"},
    {"InterruptedAndResumed", Start::Interrupted, "unfinished absent", "resumed absent"},
    {"InterruptedStagingDroppedAndResumed", Start::InterruptedStagingDropped, "unfinished absent", "resumed absent"},
};

std::string states(const json& summary) {
    std::string text;
    for (const json& database : summary.at("databases")) {
        text += (text.empty() ? "" : " ") + database.at("state").get<std::string>();
    }
    return text;
}

// The figures of one database object against the table's own changes.
// A database with nothing to do has no figures: they are null, and the table shows
// no change either.
void expectAgreesWithTable(const json& database, const TableChanges& table, bool complete) {
    SCOPED_TRACE(database.dump());
    const std::string state = database.at("state");
    if (state == "up-to-date" || state == "absent") {
        for (const char* key : {"codes_updated", "rows_updated", "rows_new_rate", "rows_new_unit", "rows_new_vat",
                                "codes_added", "rows_not_in_list", "columns_added"}) {
            EXPECT_TRUE(database.at(key).is_null()) << key;
        }
        EXPECT_EQ(table.codesUpdated + table.rowsUpdated + table.codesAdded, 0u);
        return;
    }
    EXPECT_EQ(database.at("codes_updated"), table.codesUpdated);
    EXPECT_EQ(database.at("rows_updated"), table.rowsUpdated);
    EXPECT_EQ(database.at("rows_new_rate"), table.rowsNewRate);
    EXPECT_EQ(database.at("rows_new_unit"), table.rowsNewUnit);
    EXPECT_EQ(database.at("rows_new_vat"), table.rowsNewVat);
    EXPECT_EQ(database.at("codes_added"), table.codesAdded);
    if (complete) {
        EXPECT_EQ(database.at("rows_not_in_list"), table.rowsNotInList);
    }
}

void expectSameFigures(const json& dry, const json& real) {
    ASSERT_EQ(dry.at("databases").size(), real.at("databases").size());
    for (std::size_t i = 0; i < dry.at("databases").size(); ++i) {
        const json& d = dry["databases"][i];
        const json& r = real["databases"][i];
        EXPECT_EQ(d.at("name"), r.at("name"));
        for (const char* key : kCountKeys) EXPECT_EQ(d.at(key), r.at(key)) << d.at("name") << " " << key;
    }
}

// Statements that write: none may come from a dry run.
std::size_t writes(const std::vector<testing_support::LoggedCommand>& commands) {
    std::size_t count = 0;
    for (const char* head : {"CREATE", "INSERT", "UPDATE", "ALTER", "DROP", "DELETE", "drop", "insert", "delete"}) {
        count += testing_support::countStartingWith(commands, "Query", head);
    }
    return count + testing_support::countStartingWith(commands, "Query", "SELECT GET_LOCK");
}

class Summary : public TariffupdateTest {
protected:
    void TearDown() override {
        sql_.run("DROP USER IF EXISTS 'baza_only'@'%';");
        TariffupdateTest::TearDown();
    }

    json run(const std::vector<std::string>& arguments, int expectedExit = 0) {
        std::vector<std::string> all = arguments;
        all.insert(all.end(), account_.begin(), account_.end());
        all.push_back("--json");
        const testing_support::ProgramRun result = testing_support::runConsoleProgram("tariffupdate", server_, all);
        EXPECT_EQ(result.exitCode, expectedExit) << result.err;
        EXPECT_TRUE(json::accept(result.out)) << result.out;
        return json::accept(result.out) ? json::parse(result.out) : json::object();
    }

    // A dry run with the general log on: its figures, and no statement that writes.
    json dryRun() {
        const std::string before = checksum(sql_, "baza.tarifi");
        GeneralLog log(sql_);
        json summary = run({"--dry-run"});
        log.stop();
        EXPECT_EQ(writes(log.commandsOfConnectionsTo({"baza"})), 0u);
        EXPECT_EQ(checksum(sql_, "baza.tarifi"), before);
        EXPECT_EQ(summary.value("dry_run", false), true);
        EXPECT_EQ(summary.value("changed", true), false);
        return summary;
    }

    void prepare(Start start) {
        static const std::vector<TarifiRow> primary = fixtureRows(600);
        static const std::vector<TarifiRow> secondary = fixtureRows(200);
        createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, primary);
        const bool interrupted = start == Start::Interrupted || start == Start::InterruptedStagingDropped;
        if (start != Start::NoSecondary && !interrupted) {
            createDatabaseWithTarifi(sql_, "baza1", KeyLayout::PrimaryKey, secondary);
        }
        if (start == Start::Updated) {
            applyReferenceUpdate(sql_, "baza");
            applyReferenceUpdate(sql_, "baza1");
        }
        if (start == Start::HiddenSecondary) {
            sql_.run("CREATE USER 'baza_only'@'%' IDENTIFIED BY '" + server_.password +
                     "'; GRANT ALL ON baza.* TO 'baza_only'@'%';");
            account_ = {"--user=baza_only"};
        }
        if (interrupted) interruptMerge("baza");
        if (start == Start::InterruptedStagingDropped) sql_.run("DROP TABLE baza.tarifa2020;");
    }

    std::vector<std::string> account_;
};

class DryRunThenRun : public Summary, public ::testing::WithParamInterface<Case> {};

TEST_P(DryRunThenRun, TheDryRunForetellsTheRunAndBothAgreeWithTheTables) {
    ASSERT_NO_FATAL_FAILURE(prepare(GetParam().start));
    const TarifiFigures primaryBefore = tarifiFigures(sql_, "baza");

    const json dry = dryRun();
    EXPECT_EQ(states(dry), GetParam().dryStates) << dry.dump();
    EXPECT_EQ(dry.value("ok", false), true);

    const json real = run({});
    EXPECT_EQ(states(real), GetParam().realStates) << real.dump();
    EXPECT_EQ(real.value("ok", false), true);
    expectSameFigures(dry, real);

    const TableChanges primary = changesBetween(primaryBefore, tarifiFigures(sql_, "baza"));
    // A database left alone had no merge: no row is counted as left out of it.
    const bool merged = real["databases"][0].value("state", "") != "up-to-date";
    expectAgreesWithTable(real["databases"][0], primary, merged);
    EXPECT_EQ(real.value("changed", false), primary.rowsUpdated + primary.codesAdded > 0);
    EXPECT_FALSE(tableExists(sql_, "baza", "tarifa2020"));
}

INSTANTIATE_TEST_SUITE_P(Situations, DryRunThenRun, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A second run finds both databases up to date and names, for each, the copy the
// first run kept.
TEST_F(Summary, ASecondRunNamesTheCopyKeptInEachDatabase) {
    ASSERT_NO_FATAL_FAILURE(prepare(Start::Fresh));
    run({});
    const json second = run({});
    EXPECT_EQ(states(second), "up-to-date up-to-date") << second.dump();
    for (const json& database : second.at("databases")) {
        EXPECT_EQ(database.at("copy_outcome"), "kept") << database.dump();
        EXPECT_EQ(database.at("copy"), "tarifi_before_2020") << database.dump();
    }
}

// A run refused mid-merge (a trigger refuses the first insert of a code from 5 on):
// its figures are what it did before the error, the dry run after it foretells the
// run that finishes, and the two runs together did what the first dry run foretold.
TEST_F(Summary, ARunThatFailsMidwayIsFinishedByTheNextAsForetold) {
    ASSERT_NO_FATAL_FAILURE(prepare(Start::NoSecondary));
    sql_.run("DELIMITER //\nCREATE TRIGGER baza.refuse BEFORE INSERT ON baza.tarifi FOR EACH ROW "
             "IF NEW.tarifa >= '5' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by a trigger'; END IF//\n"
             "DELIMITER ;\n");
    const TarifiFigures before = tarifiFigures(sql_, "baza");
    const json plan = dryRun();

    const json failed = run({}, 1);
    EXPECT_EQ(states(failed), "failed") << failed.dump();
    EXPECT_EQ(failed.value("ok", true), false);
    EXPECT_EQ(failed.value("changed", false), true);
    const json& stopped = failed["databases"][0];
    EXPECT_EQ(stopped.value("error", ""), "refused by a trigger");
    EXPECT_EQ(stopped.value("stopped_at", "").rfind("merging the 2020 list into tarifi (code ", 0), 0u) << stopped;
    const TarifiFigures afterFailure = tarifiFigures(sql_, "baza");
    expectAgreesWithTable(stopped, changesBetween(before, afterFailure), false);

    sql_.run("DROP TRIGGER baza.refuse");
    const json rest = dryRun();
    EXPECT_EQ(states(rest), "unfinished absent") << rest.dump();
    const json finished = run({});
    EXPECT_EQ(states(finished), "resumed absent") << finished.dump();
    expectSameFigures(rest, finished);
    expectAgreesWithTable(finished["databases"][0], changesBetween(afterFailure, tarifiFigures(sql_, "baza")), true);

    // Every row is written once over both runs.
    for (const char* key : {"rows_updated", "rows_new_rate", "rows_new_unit", "rows_new_vat", "codes_added"}) {
        EXPECT_EQ(plan["databases"][0].at(key).get<std::uint64_t>(),
                  stopped.at(key).get<std::uint64_t>() + finished["databases"][0].at(key).get<std::uint64_t>())
            << key;
    }
}

}  // namespace
}  // namespace tariffupdate_test
