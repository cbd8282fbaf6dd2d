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
#include "mysql/literal.h"
#include "mysql/settings/settings.h"
#include "rtl/exception.h"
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

// Finds exactly the row as it was read, in every column (NULL-safe); LIMIT 1 for
// rows alike in every column, of which any one stands for another.
std::string sameRow(mysql::TMyConnection& connection, const UndoTable& table, const UndoRow& row) {
    std::string where = " WHERE ";
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0) where.append(" AND ");
        where.append(mysql::quoteIdentifier(table.columns[i]));
        where.append(row[i] ? " <=> " + mysql::quoteString(*row[i], connection.NoBackslashEscapes()) : " IS NULL");
    }
    return where + " LIMIT 1";
}

std::string valueOf(mysql::TMyConnection& connection, const UndoValue& value) {
    return value ? mysql::quoteString(*value, connection.NoBackslashEscapes()) : "NULL";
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
    switch (found.state) {
    case live::CopyState::Complete: break;
    case live::CopyState::Absent: summary.Found(Finding::NothingToUndo); return summary.Copy(CopyOutcome::None, kCopyTable);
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
    mysql::TMyQuery columns(MyConnection1, database == std::string(kPrimaryDatabase) ? kS1Sql : kS2Sql);
    columns.Open();
    if (columns.RecordCount() == 0) {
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
    // written (seconds), so that none lands between a row's reading and its writing.
    const std::string table = std::string("the table ") + database + ".tarifi";
    summary.Reached(Step::UndoLock);
    mysql::TMyCommand lockForUndo(MyConnection1, undoLockSql(database, triggerTables_));
    live::retryLockWaits(MyConnection1, table, [&] { lockForUndo.Execute(); });
    tablesLocked = true;
    const UndoTable now = PlanUndo(database, primaryKey);
    summary.Reached(Step::UndoRows);
    const std::string tarifi = mysql::quoteIdentifier(database) + ".`tarifi`";
    std::uint64_t restored = 0;
    std::uint64_t removed = 0;
    std::vector<std::string> keptRows = undoPlan_.keptCodes;
    std::size_t codeAt = 0;
    while (codeAt + 1 < now.columns.size() && now.columns[codeAt] != "tarifa") ++codeAt;
    const auto codeOf = [&](std::size_t row) { return now.rows[row][codeAt].value_or(""); };
    bar.SetMax(static_cast<int>(std::max<std::size_t>(1, undoPlan_.restores.size() + undoPlan_.removals.size())));
    bar.SetPosition(0);
    for (const RowRestore& restore : undoPlan_.restores) {
        const UndoRow& before = undoCopy_.rows[restore.copyRow];
        std::string set;
        for (const std::string& column : kColumnsTheUpdateSets) {
            for (std::size_t i = 0; i < undoCopy_.columns.size(); ++i) {
                if (undoCopy_.columns[i] != column) continue;
                set.append(set.empty() ? " SET " : ", ").append(mysql::quoteIdentifier(column)).append("=");
                set.append(valueOf(MyConnection1, before[i]));
            }
        }
        mysql::TMyCommand write(MyConnection1, {"UPDATE " + tarifi + set + sameRow(MyConnection1, now, now.rows[restore.row])});
        write.Execute();
        bar.StepIt();
        if (write.RowsMatched() == 1) {
            ++restored;
        } else {
            keptRows.push_back(codeOf(restore.row));
        }
    }
    for (std::size_t row : undoPlan_.removals) {
        mysql::TMyCommand remove(MyConnection1, {"DELETE FROM " + tarifi + sameRow(MyConnection1, now, now.rows[row])});
        remove.Execute();
        bar.StepIt();
        if (remove.RowsAffected() == 1) {
            ++removed;
        } else {
            keptRows.push_back(codeOf(row));
        }
    }
    summary.UndoRows(restored, removed, keptRows.size(), firstCodes(keptRows));
    summary.Reached(Step::DropColumns);
    mysql::TMyCommand dropColumns(MyConnection1, dropColumnsSql(database, counter));
    live::retryLockWaits(MyConnection1, table, [&] { dropColumns.Execute(); });
    summary.UndoColumnsDropped();
    unlockTables.Execute();
    tablesLocked = false;
    summary.Reached(Step::Record);
    if (record_.state == live::RunState::None) {
        record_ = live::recordRun(MyConnection1, runRecordOf(database), live::RunState::Undone);
    } else {
        live::setRunState(MyConnection1, runRecordOf(database), record_, live::RunState::Undone);
    }
    ReportRecord();
}

// Reads the copy and tarifi and works out what the undo takes back; returns tarifi's rows.
UndoTable TForm1::PlanUndo(const char* database, const std::vector<std::string>& primaryKey) {
    mysql::TMyQuery copyRows(MyConnection1, allRowsSql(database, kCopyTable));
    undoCopy_ = readRows(copyRows);
    mysql::TMyQuery nowRows(MyConnection1, allRowsSql(database, "tarifi"));
    UndoTable now = readRows(nowRows);
    try {
        undoPlan_ = planUndo(undoCopy_, now, primaryKey, builtInList(), kNewCodeDescription);
    } catch (const rtl::Exception& error) {
        throw live::fixFirst("The undo cannot tell what the update changed in " + std::string(database) +
                                 ".tarifi: " + error.what() + ". Nothing was changed in " + database,
                             "the columns of " + std::string(database) + ".tarifi");
    }
    summary.UndoRows(undoPlan_.restores.size(), undoPlan_.removals.size(), undoPlan_.keptCodes.size(),
                     firstCodes(undoPlan_.keptCodes));
    return now;
}

}  // namespace tariffupdate
