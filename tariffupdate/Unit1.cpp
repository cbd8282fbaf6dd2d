/*
 * Runs the update window's job on one connection, MyConnection1, to which every query and command
 * is bound. Activation either runs the undo or clicks Button2, which checks and updates baza and
 * then, when Label1 says "2" and baza1 still needs the update, clicks Button1 to do baza1 with the
 * s2 and t2 results the primary run left open. For each database the checks (server, run lock,
 * staging table, tarifi, decision, copy, description text) come before UpdateTarifi. The staging
 * table is then dropped and the finish recorded. Any error is told to the summary in FormActivate
 * and raised again.
 */
#include "tariffupdate/Unit1.h"

#include <iterator>
#include <set>

#include "live/cluster/server_step.h"
#include "live/failure_advice.h"
#include "live/lock_wait.h"
#include "live/run_lock.h"
#include "mysql/literal.h"
#include "mysql/net/errors.h"
#include "mysql/settings/settings.h"
#include "rtl/ascii_case.h"
#include "rtl/exception.h"
#include "tariffupdate/ListEntries.h"
#include "tariffupdate/Unit1Definition.h"
#include "tariffupdate/resource/tarifa2020.h"

namespace tariffupdate {
namespace {

// Starts on baza; Button1Click later moves the same connection to baza1 with SetDatabase.
mysql::ConnectParams connectionSettings() {
    mysql::ConnectParams params = mysql::defaultSettings();
    params.database = kPrimaryDatabase;
    return params;
}

std::vector<std::string> insertTarifiSql() {
    return {std::string(tariffupdate::tarifa2020Statement())};
}

// The columns CreateTarifi makes, in order, by name and type: InsertTarifi fills
// them by position.
bool isStagingTable(mysql::TMyQuery& check) {
    static const char* const kColumns[][2] = {
        {"tarifa", "varchar"}, {"em", "varchar"}, {"cs", "decimal"}, {"ddv", "tinyint"}};
    // A table with a column more or less fails here, before any row is read.
    if (check.RecordCount() != std::size(kColumns)) return false;
    check.First();
    for (const auto& [name, type] : kColumns) {
        // Rows must come in CreateTarifi's column order. Names and types are compared lowercased,
        // so "VARCHAR" matches, and a view's rows fail on table_type.
        if (check.FieldByName("table_type").AsString() != "BASE TABLE" ||
            rtl::lowerAscii(check.FieldByName("column_name").AsString()) != name ||
            rtl::lowerAscii(check.FieldByName("data_type").AsString()) != type) {
            return false;
        }
        check.Next();
    }
    return true;
}

}  // namespace

// MyConnection1 is declared before every query and command, so it is built before they bind to it;
// that declaration order must stay.
TForm1::TForm1(ui::Application& app, UpdateSummary& report)
    : Form(app, kForm1),
      Label1(AddLabel(kLabel1)),
      bar(AddProgressBar(kBar)),
      Button2(AddButton(kButton2)),
      Button1(AddButton(kButton1)),
      MyConnection1(connectionSettings()),
      lock(MyConnection1, kLockSql),
      qBaza1(MyConnection1, kQBaza1Sql),
      s1(MyConnection1, kS1Sql),
      s2(MyConnection1, kS2Sql),
      t1(MyConnection1, kT1Sql),
      t2(MyConnection1, kT2Sql),
      opis1(MyConnection1, kOpis1Sql),
      opis2(MyConnection1, kOpis2Sql),
      dopolna(MyConnection1, kDopolnaSql, {.cachedUpdates = true}),
      dopolna1(MyConnection1, kDopolna1Sql, {.cachedUpdates = true}),
      CountTarifi(MyConnection1, kCountTarifiSql),
      transactional(MyConnection1, kTransactionalSql),
      CreateTarifi(MyConnection1, kCreateTarifiSql),
      empty(MyConnection1, kEmptyTarifiSql),
      InsertTarifi(MyConnection1, insertTarifiSql()),
      c1(MyConnection1, kC1Sql),
      c2(MyConnection1, kC2Sql),
      c(MyConnection1, kCSql),
      drop(MyConnection1, kDropSql),
      autocommitOff(MyConnection1, kAutocommitOffSql),
      commit(MyConnection1, kCommitSql),
      autocommitOn(MyConnection1, kAutocommitOnSql),
      unlockTables(MyConnection1, kUnlockTablesSql),
      summary(report) {
    OnActivate = [this] { FormActivate(); };
    StatusText = [this] { return MyConnection1.Database(); };
    Button2.OnClick = [this](ui::Object& sender) { Button2Click(sender); };
    Button1.OnClick = [this](ui::Object& sender) { Button1Click(sender); };
    ShowWaits();
}

void TForm1::FormActivate() {
    // The guard lives for the whole job, the undo or both runs, and is destroyed on return and on
    // throw alike.
    const live::cluster::ReleasedAtJobEnd releaseClusterLock(clusterLock_);
    try {
        if (summary.Undo()) return UndoRun();
        // Runs the primary run synchronously; the secondary run happens inside it through
        // Button1.Click.
        Button2.Click();
    } catch (const std::exception& error) {
        summary.Fail(rtl::messageOf(error), live::adviceFor(error));  // the database and step it stopped at
        // The window stays open with the error: the application must not wait for it.
        if (tablesLocked) MyConnection1.Close();
        throw;
    }
}

void TForm1::Button2Click(ui::Object& /*Sender*/) {
    summary.Begin(kPrimaryDatabase);
    CheckServer();
    if (!summary.DryRun()) TakeRunLock();  // a dry run changes nothing and may run beside an update
    qBaza1.Open();
    summary.Reached(Step::Checks);
    // The caption doubles as the flag read back after baza is done: "2" only when qBaza1 found
    // baza1.
    Label1.SetCaption(qBaza1.RecordCount() > 0 ? "2" : "1");
    Button2.SetEnabled(false);
    bar.SetPosition(kBarStarted);

    // s1 is reopened for a fresh read. t1 is closed so that CheckStaging, which opens only a
    // closed query, reads it again.
    s1.Close();
    s1.Open();
    t1.Close();
    const Staging staging = CheckStaging(t1, kPrimaryDatabase);
    RequireTarifi(kPrimaryDatabase, staging);
    // An empty s1 means tarifi lacks y2020, so the update must add the 2020 columns.
    const Finding found = Decide(kPrimaryDatabase, s1.RecordCount() == 0, staging);
    summary.Found(found);
    if (found == Finding::Unrecorded) StopUnrecorded(kPrimaryDatabase);
    CheckCopy(kPrimaryDatabase, found);
    // A database found UpToDate or Finished skips the update but still drops the staging table.
    // Its finish is recorded only when this run updated it.
    const bool toUpdate = !isDone(found);
    if (toUpdate) {
        CheckDescriptionText(opis1, kPrimaryDatabase);
        UpdateTarifi(s1.RecordCount() == 0, staging == Staging::Left);
    }
    DropStaging();
    if (toUpdate && !summary.DryRun()) RecordFinished(kPrimaryDatabase);
    summary.Finish();

    summary.Begin(kSecondaryDatabase);
    if (Label1.Caption() != "2") {
        summary.Found(Finding::Absent);
        summary.Finish();
        Close();
        return;
    }
    summary.Reached(Step::Checks);
    s2.Close();
    s2.Open();
    t2.Close();
    // s2 and t2 stay open and secondaryFound_ is kept, because Button1Click decides from them
    // without reading them again.
    secondaryFound_ = Decide(kSecondaryDatabase, s2.RecordCount() == 0, CheckStaging(t2, kSecondaryDatabase));
    if (isDone(secondaryFound_)) {
        summary.Found(secondaryFound_);
        CheckCopy(kSecondaryDatabase, secondaryFound_);  // the copy an earlier run kept is named, as for baza
        summary.Finish();
        Close();  // baza1 is up to date
        return;
    }
    Button1.Click();
}

void TForm1::Button1Click(ui::Object& /*Sender*/) {
    MyConnection1.SetDatabase(kSecondaryDatabase);
    MyConnection1.Open();
    // The primary run left s2 and t2 open: what they found decides how baza1 is updated.
    const bool extend = s2.RecordCount() == 0;
    // t2 is still active, so CheckStaging reuses its rows; a table that is not ours throws here
    // too.
    const bool stagingLeft = CheckStaging(t2, kSecondaryDatabase) == Staging::Left;
    RequireTarifi(kSecondaryDatabase, stagingLeft ? Staging::Left : Staging::Absent);
    CheckDescriptionText(opis2, kSecondaryDatabase);
    summary.Found(secondaryFound_);
    if (secondaryFound_ == Finding::Unrecorded) StopUnrecorded(kSecondaryDatabase);
    CheckCopy(kSecondaryDatabase, secondaryFound_);
    UpdateTarifi(extend, stagingLeft);
    DropStaging();
    if (!summary.DryRun()) RecordFinished(kSecondaryDatabase);
    summary.Finish();
    Close();
}

void TForm1::CheckServer() {
    MyConnection1.Open();
    live::cluster::checkServer(
        MyConnection1, kChangedTablesSql,
        {.database = kClusterLockDatabase, .name = kRunLockName, .heldBy = kClusterLockTakenText}, clusterLock_,
        summary, Step::Server, Step::Lock);
}

void TForm1::TakeRunLock() {
    MyConnection1.Open();
    summary.Reached(Step::Lock);
    live::takeRunLock(MyConnection1, lock, kRunLockName, kRunLockTakenMessage);
}

TForm1::Staging TForm1::CheckStaging(mysql::TMyQuery& check, const char* database) {
    if (!check.Active()) check.Open();
    if (check.RecordCount() == 0) return Staging::Absent;
    if (isStagingTable(check)) return Staging::Left;
    // Any rows that fail isStagingTable end here, before anything in the database changes.
    throw live::fixFirst(foreignStagingMessage(database), "the table tarifa2020 that is someone else's");
}

void TForm1::UpdateTarifi(bool extend, bool stagingLeft) {
    CheckRunNeeds();  // the dry run foretells what would stop the run
    FindTriggerTables(MyConnection1.Database());
    if (summary.DryRun()) {
        PreviewUpdate(extend);
        return;
    }
    // Comes before the staging table and the copy, so a run cut at any later step is on record as
    // unfinished.
    RecordStarted();  // before the first change: a cut run is known as unfinished
    if (stagingLeft) {
        ExecuteStep(empty, Step::ClearStaging);
    } else {
        ExecuteStep(CreateTarifi, Step::CreateStaging);
    }
    // The copy is kept before c1 alters tarifi and before the merge writes to it.
    KeepCopy(extend);
    ExecuteStep(InsertTarifi, Step::LoadList);
    if (extend) {
        ExecuteStep(c1, Step::Extend);
        summary.ColumnsAdded(kAddedColumns);
    }
    bar.SetPosition(kBarStarted);
    CountRows();
    summary.Reached(Step::Merge);
    MergeStaged();  // with the 2019 copy, a range of codes at a time
}

void TForm1::ExecuteStep(mysql::TMyCommand& statement, Step step) {
    summary.Reached(step);
    // waitedFor is evaluated with the step, so the wait caption names the database the connection
    // is on now.
    live::retryLockWaits(MyConnection1, waitedFor(step), [&] { statement.Execute(); });
}

// For one hold of the merge no other connection reads or writes tarifi: a write of
// the application's lands wholly before the 2019 copy and merge of the hold's rows
// (and is copied and updated) or after them (and stays as written).
void TForm1::LockTables() {
    mysql::TMyCommand lockTables(MyConnection1, lockTablesSql(MyConnection1.Database(), triggerTables_));
    live::retryLockWaits(MyConnection1, waitedFor(Step::LockTables), [&] { lockTables.Execute(); });
    // Set only after the statement succeeds; a failed LOCK TABLES leaves the flag false.
    tablesLocked = true;
}

bool TForm1::MayFlushTables() {
    mysql::TMyQuery reload(MyConnection1, kReloadPrivilegeSql);
    reload.Open();
    return reload.FieldByName("n").AsInteger() > 0;
}

// Counts the rows whose non-NULL code is in the built-in list, restricted to codes below the mark
// unless the run got to the end. Example: mark "B", list {A, C}, tarifi codes A, A, C, D: only the
// two A rows count, giving 2.
std::uint64_t TForm1::RowsOfCodesMergedBefore(const live::RunProgress& progress) {
    if (!progress.any) return 0;
    std::set<std::string> listed;
    for (const ListEntry& entry : builtInList()) listed.insert(entry.code);
    // The mark is quoted to suit the session's NO_BACKSLASH_ESCAPES mode, since escaping differs
    // between the two.
    mysql::TMyQuery below(MyConnection1, {"SELECT tarifa FROM tarifi" +
                                          (progress.toEnd ? std::string()
                                                          : " WHERE tarifa < " + mysql::quoteString(
                                                                progress.before, MyConnection1.NoBackslashEscapes()))});
    below.Open();
    std::uint64_t rows = 0;
    // The field reference is taken once and gives the current row's value on each pass.
    for (mysql::TField& code = below.FieldByName("tarifa"); !below.Eof(); below.Next()) {
        rows += !code.IsNull() && listed.contains(code.AsString()) ? 1 : 0;
    }
    return rows;
}

void TForm1::FindTriggerTables(const std::string& database) {
    triggerTables_ = live::triggerTables(MyConnection1, database, "tarifi");
    summary.HeldWithTarifi(live::heldText(triggerTables_));
}

std::string TForm1::waitedFor(Step step) const {
    const std::string database = MyConnection1.Database();
    switch (step) {
    case Step::Extend: return "the table " + database + ".tarifi";
    case Step::LockTables: return "the tables " + database + ".tarifi and " + database + ".tarifa2020";
    // Every other step works on the staging table alone.
    default: return "the table " + database + ".tarifa2020";
    }
}

void TForm1::CountRows() {
    summary.Reached(Step::CountRows);
    CountTarifi.Close();
    CountTarifi.Open();
    // COUNT(*) is never negative, so the cast keeps the value.
    summary.RowsBeforeMerge(static_cast<std::uint64_t>(CountTarifi.FieldByName("n").AsInteger()));
}

// A dry run leaves even the staging table alone.
void TForm1::DropStaging() {
    summary.Reached(Step::DropStaging);
    // In a dry run the staging table is left in place; it only reaches this point reported.
    if (!summary.DryRun()) {
        live::retryLockWaits(MyConnection1, waitedFor(Step::DropStaging), [&] { drop.Execute(); });
    }
    // The unlock runs whether or not a drop ran. Clearing the flag keeps FormActivate from closing
    // the connection over a lock no longer held.
    if (tablesLocked) {
        unlockTables.Execute();
        tablesLocked = false;
    }
    summary.StagingDropped();
}

}  // namespace tariffupdate
