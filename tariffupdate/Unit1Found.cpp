// What the reads before the first change find out about a database's tarifi: that
// the table is there at all, and whether an update is to make, to finish or done.
// The run record says which: an update recorded as finished is never merged again,
// whatever the application changed since; one recorded as unfinished is finished.
// Without a record (an update made before the record existed) the staging table
// marks an unfinished one, and with neither, codes still unmerged may be an update
// stopped mid-way or the application's later changes: that is not guessed at.
#include <algorithm>
#include <set>
#include <unordered_map>

#include "live/failure_advice.h"
#include "live/table_check.h"
#include "tariffupdate/ListEntries.h"
#include "tariffupdate/UndoPlan.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {

void TForm1::RequireTarifi(const char* database, Staging staging) {
    mysql::TMyQuery tarifi(MyConnection1, tarifiPresenceSql(database));
    tarifi.Open();
    if (tarifi.RecordCount() > 0) return;
    summary.Found(Finding::NoTarifi);
    // The staging table is ours (its columns say so) and without tarifi it marks no
    // update that could be finished; a dry run leaves even that alone.
    const bool removeStaging = staging == Staging::Left && !summary.DryRun();
    if (removeStaging) {
        if (MyConnection1.Database() != database) MyConnection1.SetDatabase(database);
        drop.Execute();
        summary.StagingDropped();
    }
    throw live::fixFirst(missingTarifiMessage(database, removeStaging),
                         std::string("the missing table ") + database + ".tarifi");
}

bool TForm1::AllCodesMerged(const char* database) {
    mysql::TMyQuery merged(MyConnection1, mergedCodesSql(database));
    merged.Open();
    const auto count = static_cast<std::uint64_t>(merged.FieldByName("n").AsInteger());
    const std::uint64_t listed = builtInList().size();
    summary.ListCodesMerged(count, listed);
    return count >= listed;
}

live::RunRecordTable TForm1::runRecordOf(const std::string& database) {
    return {database, kRunRecordTable, kRunRecordComment};
}

Finding TForm1::Decide(const char* database, bool extend, Staging staging) {
    record_ = live::readLastRun(MyConnection1, runRecordOf(database));
    progress_ = record_.state == live::RunState::Unfinished
                    ? live::readProgress(MyConnection1, runRecordOf(database), record_)
                    : live::RunProgress{};
    if (record_.state != live::RunState::None) ReportRecord();
    const bool stagingLeft = staging == Staging::Left;
    if (record_.state == live::RunState::Unfinished || stagingLeft) RequireWholeTarifi(database);
    if (extend) return Finding::NeedsUpdate;
    switch (record_.state) {
    case live::RunState::Finished: return ReadChangedSince(database), Finding::Finished;
    case live::RunState::Unfinished:
        if (stagingLeft || !AllCodesMerged(database)) return stagingLeft ? Finding::Unfinished : Finding::Unmerged;
        // The staging table goes only once every code is merged: the run stopped
        // between dropping it and recording its end.
        if (!summary.DryRun()) RecordFinished(database);
        return ReadChangedSince(database), Finding::Finished;
    case live::RunState::None:
    case live::RunState::Undoing:
    case live::RunState::Undone: break;
    }
    if (stagingLeft) return Finding::Unfinished;
    if (AllCodesMerged(database)) {
        // An update made before the record existed: recorded now as found finished,
        // so that the application's later changes never make it look unfinished.
        if (record_.state == live::RunState::None && !summary.DryRun()) RecordFoundFinished(database);
        return Finding::UpToDate;
    }
    return Finding::Unrecorded;
}

// An update cut short may have left a MyISAM tarifi damaged (its server stopped in
// the middle of a hold): it is not finished, nor recorded finished, over that.
void TForm1::RequireWholeTarifi(const char* database) {
    const live::TableHealth health = live::checkTable(MyConnection1, database, "tarifi");
    if (!health.damaged) return;
    summary.Found(Finding::Damaged);
    throw live::damagedTableError(database, "tarifi", health.findings, "update");
}

void TForm1::StopUnrecorded(const char* database) {
    throw live::fixFirst(unrecordedUpdateMessage(database),
                          "whether the update is to finish, recorded in " + std::string(database) + "." +
                              kRunRecordTable);
}

void TForm1::ReadChangedSince(const char* database) {
    constexpr std::size_t kNamed = 5;
    std::unordered_map<std::string, const ListEntry*> listed;
    for (const ListEntry& entry : builtInList()) listed.emplace(entry.code, &entry);
    mysql::TMyQuery rows(MyConnection1, updatedRatesSql(database));
    rows.Open();
    std::set<std::string> updated;
    std::set<std::string> otherRate;
    std::uint64_t rowsOtherRate = 0;
    mysql::TField& code = rows.FieldByName("tarifa");
    mysql::TField& rate = rows.FieldByName("stapka");
    for (; !rows.Eof(); rows.Next()) {
        const auto entry = listed.find(code.AsString());
        if (entry == listed.end()) continue;
        updated.insert(entry->first);
        if (rate.IsNull() || !sameNumber(rate.AsString(), entry->second->rate)) {
            ++rowsOtherRate;
            otherRate.insert(entry->first);
        }
    }
    std::vector<std::string> gone;
    std::uint64_t goneCount = 0;
    for (const ListEntry& entry : builtInList()) {
        if (updated.contains(entry.code)) continue;
        if (++goneCount <= kNamed) gone.push_back(entry.code);
    }
    std::vector<std::string> firstOther(otherRate.begin(),
                                        std::next(otherRate.begin(), static_cast<std::ptrdiff_t>(std::min(kNamed, otherRate.size()))));
    summary.ListCodesMerged(builtInList().size() - goneCount, builtInList().size());
    summary.ChangedSince(goneCount, std::move(gone), rowsOtherRate, std::move(firstOther));
}

// Before the update's first change: the record says an update began here, and
// stays unfinished until RecordFinished.
void TForm1::RecordStarted() {
    if (record_.state == live::RunState::Unfinished) {
        // A run that finishes another keeps its record; one an earlier version began
        // gets the column of the holds' marks.
        live::keepProgressColumn(MyConnection1, runRecordOf(MyConnection1.Database()));
        return;
    }
    summary.Reached(Step::Record);
    record_ = live::recordRun(MyConnection1, runRecordOf(MyConnection1.Database()), live::RunState::Unfinished);
}

void TForm1::RecordFinished(const char* database) {
    summary.Reached(Step::Record);
    live::setRunState(MyConnection1, runRecordOf(database), record_, live::RunState::Finished);
    ReportRecord();
}

// Only the program's own record is written: the summary names it, and the database
// counts as unchanged.
void TForm1::RecordFoundFinished(const char* database) {
    record_ = live::recordRun(MyConnection1, runRecordOf(database), live::RunState::Finished);
    live::setRunState(MyConnection1, runRecordOf(database), record_, live::RunState::Finished);
    ReportRecord();
}

// The summary names the record as it stands: as found, or as this run left it.
void TForm1::ReportRecord() {
    summary.RunRecordFound(std::string(live::runStateName(record_.state)), record_.run, record_.started,
                           record_.ended);
}

}  // namespace tariffupdate
