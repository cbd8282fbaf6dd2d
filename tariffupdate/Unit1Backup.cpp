// The copy of tarifi kept on the server before the update's first change to it,
// and --undo, which puts it back. The copy holds tarifi as it was before any
// update: it is made afresh while tarifi still lacks the 2020 columns, and kept
// once they were added (a run that resumes an update keeps the copy of the run
// it finishes).
#include "mysql/settings/settings.h"
#include "rtl/exception.h"
#include "ui/application.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {
namespace {

mysql::KeptTable keptTarifi(const std::string& database) { return {database, "tarifi", kCopyTable}; }

}  // namespace

bool TForm1::KeepsCopies() const { return !App().Options().noBackup && !mysql::defaultNoBackup(); }

void TForm1::CheckCopy(const char* database, Finding found) {
    copyFound_ = mysql::findCopy(MyConnection1, keptTarifi(database), kCopyMarks);
    if (found != Finding::NeedsUpdate) {
        // The update began before this run, or is done: only a copy made before it
        // began holds tarifi as it was.
        if (copyFound_.state == mysql::CopyState::Complete) {
            summary.Copy(CopyOutcome::Kept, kCopyTable);
        } else if (found == Finding::Unfinished || found == Finding::Unmerged) {
            summary.Copy(CopyOutcome::Missing, kCopyTable);
        }
        return;
    }
    if (!KeepsCopies()) return summary.Copy(CopyOutcome::Skipped, kCopyTable);
    if (!copyFound_.tableExists) return;  // nothing to copy; the update itself stops at tarifi
    if (copyFound_.state == mysql::CopyState::Foreign) throw rtl::Exception(foreignCopyMessage(database));
    summary.Copy(CopyOutcome::ToMake, kCopyTable);
}

void TForm1::KeepCopy(bool extend) {
    // Without tarifi there is nothing to copy: the update's own statements say so.
    if (!extend || !KeepsCopies() || !copyFound_.tableExists) return;
    summary.Reached(Step::Copy);
    mysql::makeCopy(MyConnection1, keptTarifi(MyConnection1.Database()), kCopyMarks, copyFound_.state);
    summary.Copy(CopyOutcome::Made, kCopyTable);
}

void TForm1::UndoRun() {
    summary.Begin(kPrimaryDatabase);
    CheckServer();                         // never on a replica; on Galera, the cluster-wide lock
    if (!summary.DryRun()) TakeRunLock();  // an undo keeps out an update as an update does
    qBaza1.Open();
    summary.Reached(Step::Checks);
    UndoDatabase(kPrimaryDatabase);
    summary.Finish();

    summary.Begin(kSecondaryDatabase);
    if (qBaza1.RecordCount() == 0) {
        summary.Found(Finding::Absent);
    } else {
        summary.Reached(Step::Checks);
        UndoDatabase(kSecondaryDatabase);
    }
    summary.Finish();
    Close();
}

void TForm1::UndoDatabase(const char* database) {
    const mysql::KeptTable kept = keptTarifi(database);
    const mysql::FoundCopy found = mysql::findCopy(MyConnection1, kept, kCopyMarks);
    switch (found.state) {
    case mysql::CopyState::Complete: break;
    case mysql::CopyState::Absent: summary.Found(Finding::NothingToUndo); return summary.Copy(CopyOutcome::None, kCopyTable);
    case mysql::CopyState::Copying:
    case mysql::CopyState::Empty:
        summary.Found(Finding::NothingToUndo);
        return summary.Copy(CopyOutcome::Incomplete, kCopyTable);
    case mysql::CopyState::Foreign:
        summary.Found(Finding::NothingToUndo);
        return summary.Copy(CopyOutcome::NotOurs, kCopyTable);
    }
    summary.Found(Finding::CopyToPutBack);
    const std::string asideAs = mysql::freeName(MyConnection1, database, kUpdatedTableBase);
    summary.Copy(CopyOutcome::PutBack, kCopyTable, asideAs);
    if (summary.DryRun()) return;
    summary.Reached(Step::PutBack);
    mysql::putBack(MyConnection1, {{kept, found.comment, asideAs}}, kCopyMarks);
}

}  // namespace tariffupdate
