// The copy of tarifi kept on the server before the update's first change to it,
// and --undo, which takes back the update's own changes row by row. The copy holds
// tarifi as it was before any update: it is made afresh while tarifi still lacks
// the 2020 columns, and kept once they were added (a run that resumes an update
// keeps the copy of the run it finishes). The undo never renames a table: tarifi
// keeps its triggers, foreign keys, views and grants, and the copy stays.
#include <algorithm>

#include "live/failure_advice.h"
#include "live/lock_wait.h"
#include "mysql/command.h"
#include "mysql/field_value.h"
#include "mysql/literal.h"
#include "mysql/row_match.h"
#include "mysql/settings/settings.h"
#include "rtl/exception.h"
#include "tariffupdate/UndoFacts.h"
#include "tariffupdate/UndoPlan.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"
#include "ui/application.h"

namespace tariffupdate {
namespace {

live::KeptTable keptTarifi(const std::string& database) { return {database, "tarifi", kCopyTable}; }

UndoTable readRows(mysql::TMyQuery& query) {
    query.Open();
    UndoTable table;
    table.definitions = query.Columns();
    std::vector<mysql::TField*> fields;
    for (const auto& column : query.Columns()) {
        table.columns.push_back(column.name);
        fields.push_back(&query.FieldByName(column.name));
    }
    table.rows.reserve(query.RecordCount());
    for (; !query.Eof(); query.Next()) {
        UndoRow row;
        row.reserve(fields.size());
        for (mysql::TField* field : fields) row.push_back(field->Value());
        table.rows.push_back(std::move(row));
    }
    query.Close();
    return table;
}

// Finds the row as it was read by the columns that compare exactly; LIMIT 1 for
// rows alike in them, of which any one stands for another (the plan keeps rows
// those columns do not tell apart).
std::string sameRow(mysql::TMyConnection& connection, const UndoTable& table, const UndoColumns& facts,
                    const UndoRow& row) {
    return " WHERE " + mysql::rowCondition(table.definitions, row, facts.identity, connection.NoBackslashEscapes()) +
           " LIMIT 1";
}

// The copy's value as its column's type is written: BIT as a number, dates whole.
std::string valueOf(mysql::TMyConnection& connection, const UndoTable& now, const std::string& column,
                    const UndoValue& value) {
    for (const mysql::ColumnDefinition& definition : now.definitions) {
        if (definition.orgName == column) return mysql::sqlValue(definition, value, connection.NoBackslashEscapes());
    }
    return value ? mysql::quoteString(*value, connection.NoBackslashEscapes()) : "NULL";
}

// SET of a row given back: what the update wrote (where it wrote the row) and what
// the server moved by itself when it did.
std::string setOf(mysql::TMyConnection& connection, const UndoTable& copy, const UndoTable& now,
                  const UndoColumns& facts, const RowRestore& restore) {
    const UndoRow& before = copy.rows[restore.copyRow];
    std::string set;
    for (std::size_t i = 0; i < copy.columns.size(); ++i) {
        const std::string& column = copy.columns[i];
        const bool written = restore.written && std::find(kColumnsTheUpdateSets.begin(), kColumnsTheUpdateSets.end(),
                                                          column) != kColumnsTheUpdateSets.end();
        if (!written && !facts.givenBack.contains(column)) continue;
        set.append(set.empty() ? " SET " : ", ").append(mysql::quoteIdentifier(column)).append("=");
        set.append(valueOf(connection, now, column, before[i]));
    }
    return set;
}

std::vector<std::string> firstCodes(const std::vector<std::string>& codes) {
    constexpr std::size_t kNamed = 5;
    std::vector<std::string> first;
    for (const std::string& code : codes) {
        if (first.size() == kNamed) break;
        if (first.empty() || first.back() != code) first.push_back(code);
    }
    return first;
}

}  // namespace

bool TForm1::KeepsCopies() const { return !App().Options().noBackup && !mysql::defaultNoBackup(); }

void TForm1::CheckCopy(const char* database, Finding found) {
    copyFound_ = live::findCopy(MyConnection1, keptTarifi(database), kCopyMarks);
    if (found != Finding::NeedsUpdate) {
        // The update began before this run, or is done: only a copy made before it
        // began holds tarifi as it was.
        if (copyFound_.state == live::CopyState::Complete) {
            summary.Copy(CopyOutcome::Kept, kCopyTable);
        } else if (found == Finding::Unfinished || found == Finding::Unmerged) {
            summary.Copy(CopyOutcome::Missing, kCopyTable);
        }
        return;
    }
    if (!KeepsCopies()) return summary.Copy(CopyOutcome::Skipped, kCopyTable);
    if (!copyFound_.tableExists) return;  // nothing to copy; the update itself stops at tarifi
    if (copyFound_.state == live::CopyState::Foreign) throw rtl::Exception(foreignCopyMessage(database));
    summary.Copy(CopyOutcome::ToMake, kCopyTable);
}

void TForm1::KeepCopy(bool extend) {
    // Without tarifi there is nothing to copy: the update's own statements say so.
    if (!extend || !KeepsCopies() || !copyFound_.tableExists) return;
    summary.Reached(Step::Copy);
    live::makeCopy(MyConnection1, keptTarifi(MyConnection1.Database()), kCopyMarks, copyFound_.state);
    summary.Copy(CopyOutcome::Made, kCopyTable);
}

void TForm1::UndoRun() {
    ShowUndoOf(kPrimaryDatabase);
    summary.Begin(kPrimaryDatabase);
    CheckServer();                         // never on a replica; on Galera, the cluster-wide lock
    if (!summary.DryRun()) TakeRunLock();  // an undo keeps out an update as an update does
    // Rows are read and found again byte for byte, whatever the columns' character sets.
    mysql::TMyCommand(MyConnection1, kBinaryNamesSql).Execute();
    qBaza1.Open();
    summary.Reached(Step::Checks);
    bar.SetPosition(kBarStarted);
    UndoDatabase(kPrimaryDatabase);
    bar.SetPosition(bar.Max());
    summary.Finish();

    summary.Begin(kSecondaryDatabase);
    if (qBaza1.RecordCount() == 0) {
        summary.Found(Finding::Absent);
    } else {
        ShowUndoOf(kSecondaryDatabase);
        summary.Reached(Step::Checks);
        bar.SetPosition(kBarStarted);
        UndoDatabase(kSecondaryDatabase);
        bar.SetPosition(bar.Max());
    }
    summary.Finish();
    Close();
}

// The window and the progress line say which database the undo is at; the bar
// counts its rows written back or removed, and is full when the database is done.
void TForm1::ShowUndoOf(const char* database) {
    Label1.SetCaption(std::string(summary.DryRun() ? "undo (dry run): " : "undo: ") + database);
    bar.SetPosition(0);
}

void TForm1::UndoDatabase(const char* database) {
    const live::KeptTable kept = keptTarifi(database);
    const live::FoundCopy found = live::findCopy(MyConnection1, kept, kCopyMarks);
    mysql::TMyQuery columns(MyConnection1, database == std::string(kPrimaryDatabase) ? kS1Sql : kS2Sql);
    columns.Open();
    const bool updated = columns.RecordCount() > 0;
    switch (found.state) {
    case live::CopyState::Complete: break;
    case live::CopyState::Absent:
        summary.Found(Finding::NothingToUndo);
        summary.Copy(CopyOutcome::None, kCopyTable);
        if (updated) throw live::fixFirst(noCopyToUndoMessage(database), "a backup of " + std::string(database));
        return;
    case live::CopyState::Copying:
    case live::CopyState::Empty:
        summary.Found(Finding::NothingToUndo);
        return summary.Copy(CopyOutcome::Incomplete, kCopyTable);
    case live::CopyState::Foreign:
        summary.Found(Finding::NothingToUndo);
        return summary.Copy(CopyOutcome::NotOurs, kCopyTable);
    }
    record_ = live::readLastRun(MyConnection1, runRecordOf(database));
    if (record_.state != live::RunState::None) ReportRecord();
    if (!updated) {
        // No update in tarifi: undone already, or never made. The copy stays.
        summary.Found(Finding::NothingToUndo);
        return summary.Copy(CopyOutcome::Kept, kCopyTable);
    }
    summary.Found(Finding::UpdateToUndo);
    summary.Copy(CopyOutcome::Compared, kCopyTable);
    std::vector<std::string> primaryKey;
    {
        mysql::TMyQuery key(MyConnection1, primaryKeySql(database));
        key.Open();
        for (; !key.Eof(); key.Next()) primaryKey.push_back(key.FieldByName("column_name").AsString());
    }
    FindTriggerTables(database);
    undoFacts_ = readUndoColumns(MyConnection1, database);
    references_ = readReferences(MyConnection1, database);
    if (summary.DryRun()) {
        PlanUndo(database, primaryKey);
        return;
    }
    std::string counter;
    {
        mysql::TMyQuery copyCounter(MyConnection1, copyCounterSql(database));
        copyCounter.Open();
        if (!copyCounter.Eof() && !copyCounter.FieldByName("auto_increment").IsNull()) {
            counter = copyCounter.FieldByName("auto_increment").AsString();
        }
    }
    // The application's statements on tarifi wait while the rows are compared and
    // written (seconds), so that none lands between a row's reading and its writing;
    // the tables whose foreign keys refer to tarifi are held too, so that no row
    // comes to refer to one the undo removes.
    const std::string table = std::string("the table ") + database + ".tarifi";
    // The undo is a run of its own, recorded before its first change; the update's
    // record keeps its end.
    record_ = live::recordRun(MyConnection1, runRecordOf(database), live::RunState::Undoing);
    summary.Reached(Step::UndoLock);
    mysql::TMyCommand lockForUndo(MyConnection1,
                                  undoLockSql(database, withReferringTables(triggerTables_, references_, database)));
    live::retryLockWaits(MyConnection1, table, [&] { lockForUndo.Execute(); });
    tablesLocked = true;
    const UndoTable now = PlanUndo(database, primaryKey);
    summary.Reached(Step::UndoRows);
    GiveRowsBack(database, now);
    summary.Reached(Step::DropColumns);
    mysql::TMyCommand dropColumns(MyConnection1, dropColumnsSql(database, counter));
    live::retryLockWaits(MyConnection1, table, [&] { dropColumns.Execute(); });
    summary.UndoColumnsDropped();
    unlockTables.Execute();
    tablesLocked = false;
    summary.Reached(Step::Record);
    live::setRunState(MyConnection1, runRecordOf(database), record_, live::RunState::Undone);
    ReportRecord();
}

// Writes the plan row by row, counting what the server's answers say was done; a
// failure midway says how far it got, which a new --undo finishes.
void TForm1::GiveRowsBack(const char* database, const UndoTable& now) {
    const std::string tarifi = mysql::quoteIdentifier(database) + ".`tarifi`";
    std::uint64_t restored = 0;
    std::uint64_t removed = 0;
    std::vector<std::string> keptRows = undoPlan_.keptCodes;
    std::size_t codeAt = 0;
    while (codeAt + 1 < now.columns.size() && now.columns[codeAt] != "tarifa") ++codeAt;
    const auto codeOf = [&](std::size_t row) { return now.rows[row][codeAt].value_or(""); };
    const auto told = [&] {
        summary.UndoRows(restored, removed, keptRows.size(), firstCodes(keptRows));
        summary.UndoReferenced(undoPlan_.referencedCodes.size(), firstCodes(undoPlan_.referencedCodes));
    };
    bar.SetMax(static_cast<int>(std::max<std::size_t>(1, undoPlan_.restores.size() + undoPlan_.removals.size())));
    bar.SetPosition(0);
    try {
        for (const RowRestore& restore : undoPlan_.restores) {
            mysql::TMyCommand write(MyConnection1, {"UPDATE " + tarifi +
                                                    setOf(MyConnection1, undoCopy_, now, undoFacts_, restore) +
                                                    sameRow(MyConnection1, now, undoFacts_, now.rows[restore.row])});
            write.Execute();
            bar.StepIt();
            if (write.RowsMatched() == 1) {
                ++restored;
            } else {
                keptRows.push_back(codeOf(restore.row));
            }
        }
        for (std::size_t row : undoPlan_.removals) {
            mysql::TMyCommand remove(MyConnection1,
                                     {"DELETE FROM " + tarifi + sameRow(MyConnection1, now, undoFacts_, now.rows[row])});
            remove.Execute();
            bar.StepIt();
            if (remove.RowsAffected() == 1) {
                ++removed;
            } else {
                keptRows.push_back(codeOf(row));
            }
        }
    } catch (...) {
        told();
        summary.UndoStopped();
        throw;
    }
    told();
}

// Reads the copy and tarifi and works out what the undo takes back; returns tarifi's rows.
UndoTable TForm1::PlanUndo(const char* database, const std::vector<std::string>& primaryKey) {
    mysql::TMyQuery copyRows(MyConnection1, allRowsSql(database, kCopyTable));
    undoCopy_ = readRows(copyRows);
    mysql::TMyQuery nowRows(MyConnection1, allRowsSql(database, "tarifi"));
    UndoTable now = readRows(nowRows);
    describeRows(undoFacts_, now, database, primaryKey);
    undoFacts_.referenced = referencedRows(MyConnection1, references_, now, undoFacts_);
    try {
        undoPlan_ = planUndo(undoCopy_, now, primaryKey, builtInList(), kNewCodeDescription, undoFacts_);
    } catch (const rtl::Exception& error) {
        throw live::fixFirst("The undo cannot tell what the update changed in " + std::string(database) +
                                 ".tarifi: " + error.what() + ". Nothing was changed in " + database,
                             "the columns of " + std::string(database) + ".tarifi");
    }
    if (summary.DryRun()) {
        summary.UndoRows(undoPlan_.restores.size(), undoPlan_.removals.size(), undoPlan_.keptCodes.size(),
                         firstCodes(undoPlan_.keptCodes));
        summary.UndoReferenced(undoPlan_.referencedCodes.size(), firstCodes(undoPlan_.referencedCodes));
    }
    return now;
}

}  // namespace tariffupdate
