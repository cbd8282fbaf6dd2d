// A customer's audit triggers on tarifi: AFTER INSERT, UPDATE and DELETE each add a
// row to `audit`, the UPDATE trigger reading `audit_source` as well. The merge and
// the undo hold those tables with tarifi. Without them in its LOCK TABLES, a trigger
// whose table another connection had read since failed with error 1442 ("already
// used by statement which invoked this stored function/trigger").
#include <gtest/gtest.h>

#include <string>

#include "tests/support/general_log.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

const std::string kMergeLock =
    statement_texts::tariffupdate::kLockTables + ", `baza`.`audit` WRITE, `baza`.`audit_source` READ";
const std::string kUndoLock =
    "LOCK TABLES `baza`.`tarifi` WRITE, `baza`.`tarifi_before_2020` READ, `baza`.`audit` WRITE, `baza`.`audit_source` "
    "READ";

class AuditTriggers : public TariffupdateTest {
protected:
    // baza with the story's tarifi, its audit triggers and an empty audit table.
    void createAuditedTarifi() const {
        createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, storyRows());
        sql_.run(
            "CREATE TABLE baza.audit (n int NOT NULL AUTO_INCREMENT PRIMARY KEY, what varchar(6) NOT NULL,"
            "  tid int NOT NULL, source varchar(20)) ENGINE=MyISAM;"
            "CREATE TABLE baza.audit_source (name varchar(20)) ENGINE=MyISAM;"
            "INSERT INTO baza.audit_source VALUES ('tariffupdate');"
            "CREATE TRIGGER baza.tarifi_ai AFTER INSERT ON baza.tarifi FOR EACH ROW"
            "  INSERT INTO audit (what, tid) VALUES ('insert', NEW.id);"
            "CREATE TRIGGER baza.tarifi_au AFTER UPDATE ON baza.tarifi FOR EACH ROW"
            "  INSERT INTO `audit` (what, tid, source) SELECT 'update', NEW.id, name FROM audit_source LIMIT 1;"
            "CREATE TRIGGER baza.tarifi_ad AFTER DELETE ON baza.tarifi FOR EACH ROW"
            "  INSERT INTO baza.audit (what, tid) VALUES ('delete', OLD.id);");
    }

    // The application reads the audit table on a connection of its own.
    void readAudit() const { sql_.value("SELECT COUNT(*) FROM baza.audit"); }
};

// One audit row for each row the update inserted (the codes new in 2020, ids above
// the story's 7), and rows for exactly the rows it wrote: those of 2019 (the 2019
// copy) and those in the 2020 list (the merge).
void expectEveryRowAudited(const SqlClient& sql, int run) {
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM baza.audit WHERE what='insert'"),
              sql.value("SELECT COUNT(*) FROM baza.tarifi WHERE id > 7"))
        << "run " << run;
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM baza.tarifi t WHERE id > 7 AND NOT EXISTS"
                        " (SELECT 1 FROM baza.audit a WHERE a.what='insert' AND a.tid=t.id)"),
              "0")
        << "run " << run;
    EXPECT_EQ(sql.value("SELECT GROUP_CONCAT(DISTINCT tid ORDER BY tid) FROM baza.audit WHERE what='update'"),
              sql.value("SELECT GROUP_CONCAT(id ORDER BY id) FROM baza.tarifi WHERE id <= 7 AND (y2019=1 OR y2020=1)"))
        << "run " << run;
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM baza.audit WHERE what='update' AND source IS NULL"), "0")
        << "run " << run;
    EXPECT_EQ(sql.value("SELECT COUNT(*) FROM baza.audit WHERE what='delete'"), "0") << "run " << run;
}

TEST_F(AuditTriggers, TwentyUpdatesInARowEachWriteTheirAuditRowsWhileTheApplicationReadsTheAudit) {
    for (int run = 1; run <= 20; ++run) {
        createAuditedTarifi();
        readAudit();
        const ProgramRun update = runTariffupdate();
        ASSERT_EQ(update.exitCode, 0) << "run " << run << ": " << update.out << update.err;
        expectEveryRowAudited(sql_, run);
    }
}

TEST_F(AuditTriggers, MergeAndUndoHoldTheTriggersTablesWithTarifi) {
    createAuditedTarifi();
    GeneralLog log(sql_);
    readAudit();
    const ProgramRun update = runTariffupdate();
    ASSERT_EQ(update.exitCode, 0) << update.out << update.err;
    EXPECT_NE(update.out.find("  held with tarifi for its triggers: baza.audit (written), baza.audit_source (read)\n"),
              std::string::npos)
        << update.out;
    readAudit();
    const ProgramRun undo = runConsoleProgram("tariffupdate", server_, {"--undo"});
    ASSERT_EQ(undo.exitCode, 0) << undo.out << undo.err;
    log.stop();

    const std::vector<LoggedCommand> commands = log.commandsOfConnectionsTo({"baza"});
    std::size_t exactMergeLocks = 0;
    std::size_t undoLocks = 0;
    for (const LoggedCommand& command : commands) {  // every hold names the trigger tables
        if (command.type != "Query") continue;
        if (command.argument.starts_with("LOCK TABLES tarifi")) {
            EXPECT_EQ(command.argument, kMergeLock);
            ++exactMergeLocks;
        }
        if (command.argument.starts_with("LOCK TABLES `baza`")) {
            EXPECT_EQ(command.argument, kUndoLock);
            ++undoLocks;
        }
    }
    EXPECT_GE(exactMergeLocks, statement_texts::tariffupdate::kLeastHoldsPerUpdate);
    EXPECT_EQ(undoLocks, 1u);
    // The undo removed the rows the update inserted, each with its audit row.
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.audit WHERE what='delete'"),
              sql_.value("SELECT COUNT(*) FROM baza.audit WHERE what='insert'"));
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.tarifi"), "7");
}

TEST_F(AuditTriggers, DryRunSaysWhichTablesItWouldHoldWithTarifi) {
    createAuditedTarifi();
    const ProgramRun preview = runConsoleProgram("tariffupdate", server_, {"--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    EXPECT_NE(
        preview.out.find("  to hold with tarifi for its triggers: baza.audit (written), baza.audit_source (read)\n"),
        std::string::npos)
        << preview.out;
    EXPECT_EQ(sql_.value("SELECT COUNT(*) FROM baza.audit"), "0");
}

// Without triggers the summary has no such line (the lock's text is the wire test's).
TEST_F(AuditTriggers, TarifiWithoutTriggersHoldsNothingBeside) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, storyRows());
    const ProgramRun preview = runConsoleProgram("tariffupdate", server_, {"--dry-run"});
    ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
    EXPECT_EQ(preview.out.find("for its triggers"), std::string::npos) << preview.out;
}

}  // namespace

}  // namespace tariffupdate_test
