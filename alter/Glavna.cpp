#include "alter/Glavna.h"

#include "alter/GlavnaDefinition.h"
#include "live/cluster/server_step.h"
#include "live/failure_advice.h"
#include "live/lock_wait.h"
#include "live/run_lock.h"
#include "mysql/net/errors.h"
#include "mysql/settings/settings.h"
#include "rtl/ascii_case.h"
#include "rtl/exception.h"

namespace alter {
namespace {

mysql::ConnectParams connectionSettings(const mysql::ConnectParams& settings, const char* database) {
    mysql::ConnectParams params = settings;
    params.database = database;
    return params;
}

bool sameName(const std::string& a, const std::string& b) { return rtl::equalsIgnoringCase(a, b); }

// The step of both locks: the one of this server and, on a Galera node, the cluster's.
const char* const kTakingTheLock = "taking the lock of the alteration";

}  // namespace

ColumnFacts TfGlavna::FactsOf(mysql::TMyQuery& columns) {
    mysql::TField& charset = columns.FieldByName("charset");
    mysql::TField& defaultValue = columns.FieldByName("dflt");
    return {columns.FieldByName("type").AsString(),
            charset.IsNull() ? std::nullopt : std::optional<std::string>(charset.AsString()),
            columns.FieldByName("nullable").AsString() == "YES",
            defaultValue.IsNull() ? std::nullopt : std::optional<std::string>(defaultValue.AsString())};
}

TfGlavna::TfGlavna(ui::Application& app, AlterSummary& report)
    : Form(app, kFGlavna),
      MyConnection1(connectionSettings(mysql::defaultSettings(), kDatabase1)),
      MyConnection2(connectionSettings(MyConnection1.Params(), kDatabase2)),
      lock(MyConnection1, kLockSql),
      AlterOdobrenie(MyConnection1, kAlterOdobrenieSql),
      AlterKorisnik(MyConnection1, kAlterKorisnikSql),
      AlterProfakturi(MyConnection1, kAlterProfakturiSql),
      MRNSBroj(MyConnection1, kMRNSBrojSql),
      ColumnDefinitions(MyConnection1, kColumnDefinitionsSql),
      summary(report),
      waitCaption_(*this, kFGlavna.caption + " - ") {
    OnActivate = [this] { FormActivate(); };
    StatusText = [this] { return MyConnection1.Database(); };
    ShowWaits();
    // The connections open with the window, once its whole definition is read:
    // a failure here ends the program before the window is shown.
    summary.Begin(kDatabase1);
    try {
        OpenConnections();
    } catch (const std::exception& error) {
        summary.Fail(rtl::messageOf(error), live::adviceFor(error));
        throw;
    }
}

void TfGlavna::OpenConnections() {
    summary.Reached("logging in to gbaza");
    MyConnection1.Open();
    live::cluster::checkServer(MyConnection1, kAlteredTablesSql,
                               {.database = kDatabase1, .name = kRunLockName, .heldBy = kClusterLockTakenText},
                               clusterLock_, summary, "checking the server (replica, Galera cluster)", kTakingTheLock);
    // A dry run changes nothing and may run beside an alteration: it takes no lock.
    if (!summary.DryRun()) {
        summary.Reached(kTakingTheLock);
        live::takeRunLock(MyConnection1, lock, kRunLockName, kRunLockTakenMessage);
    }
    summary.Reached("logging in to baza");
    MyConnection2.Open();
}

void TfGlavna::FormActivate() {
    const live::cluster::ReleasedAtJobEnd releaseClusterLock(clusterLock_);
    try {
        if (summary.Undo()) return UndoRun();
        summary.Reached("reading the columns' definitions");
        const auto before = ReadDefinitions();
        for (std::size_t i = 0; i < before.size(); ++i) {
            ColumnReport& report = summary.Column(kAlteredColumns[i].table, kAlteredColumns[i].column);
            if (!before[i]) continue;
            report.before = describe(before[i]->facts);
            report.planned = describe(planned(kAlteredColumns[i], before[i]->tableCharset));
            if (summary.DryRun()) report.after = report.planned;
        }
        CheckStoredValues(before);
        CheckRunNeeds();
        KeepCopies(before);
        if (!summary.DryRun()) {
            Alter(AlterOdobrenie, kAlteredColumns[0]);
            Alter(AlterKorisnik, kAlteredColumns[1]);
            Alter(AlterProfakturi, kAlteredColumns[2]);
            Alter(MRNSBroj, kAlteredColumns[3]);
            summary.Reached("reading the new definitions");
            ReadDefinitionsAfter();
        }
        summary.Finish();
    } catch (const std::exception& error) {
        summary.Fail(rtl::messageOf(error), live::adviceFor(error));
        // Whatever stopped the run, the summary tells each column as it is now.
        if (!summary.DryRun() && !summary.Undo()) {
            try {
                ReadDefinitionsAfter();
            } catch (const std::exception&) {
                // The connection is gone: the summary says which statements went through.
            }
        }
        throw;
    }
    Close();
}

void TfGlavna::ReadDefinitionsAfter() {
    const auto after = ReadDefinitions();
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i]) summary.Column(kAlteredColumns[i].table, kAlteredColumns[i].column).after = describe(after[i]->facts);
    }
}

void TfGlavna::Alter(mysql::TMyCommand& statement, const PlannedColumn& column) {
    summary.Reached(std::string("altering ") + column.table + "." + column.column);
    // An ALTER waiting for a table queues the application's statements on it behind
    // itself: it waits a few seconds at a time, up to the run's lock-wait-timeout.
    live::retryLockWaits(MyConnection1, std::string("the table gbaza.") + column.table, [&] { statement.Execute(); });
    summary.Column(column.table, column.column).altered = true;
}

std::vector<std::optional<TfGlavna::Definition>> TfGlavna::ReadDefinitions() {
    std::vector<std::optional<Definition>> found(std::size(kAlteredColumns));
    ColumnDefinitions.Close();
    ColumnDefinitions.Open();
    for (; !ColumnDefinitions.Eof(); ColumnDefinitions.Next()) {
        const std::string table = ColumnDefinitions.FieldByName("tbl").AsString();
        const std::string column = ColumnDefinitions.FieldByName("col").AsString();
        for (std::size_t i = 0; i < found.size(); ++i) {
            // Column names compare without case, as the server compares them.
            if (table != kAlteredColumns[i].table || !sameName(column, kAlteredColumns[i].column)) continue;
            found[i] = Definition{FactsOf(ColumnDefinitions), ColumnDefinitions.FieldByName("table_charset").AsString()};
        }
    }
    return found;
}

}  // namespace alter
