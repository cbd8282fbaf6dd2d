// The dry run: what UpdateTarifi would do to the current database now, found with
// reads only. The codes come from the built-in list instead of the staging table
// (which a dry run must not create); each is looked up with the merge's own query,
// so the server matches codes exactly as in the merge, and each row found gets the
// list's values in edit mode, where the write-back's own comparison tells which
// columns it would set. Nothing is written back.
#include "live/failure_advice.h"
#include "tariffupdate/MergeRules.h"
#include "tariffupdate/TwinRows.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {

void TForm1::PreviewUpdate(bool extend) {
    if (extend) summary.ColumnsAdded(kAddedColumns);
    bar.SetPosition(kBarStarted);
    CountRows();
    summary.Reached(Step::Merge);
    const std::vector<ListEntry>& list = builtInList();
    bar.SetMax(static_cast<int>(list.size()));
    bar.SetPosition(0);
    summary.MergeStarts(list.size());
    std::uint64_t position = 0;
    for (const ListEntry& entry : list) {
        PreviewCode(entry, ++position);
        summary.CodeMerged();
        bar.StepIt();
    }
    const DatabaseSummary& found = summary.Databases().back();
    if (found.twinCodes > 0) {
        throw live::startAgain(twinCodesForecast(MyConnection1.Database(), found.twinCodes, found.firstTwinCodes),
                               "once for each of those codes");
    }
}

void TForm1::PreviewCode(const ListEntry& entry, std::uint64_t position) {
    dopolna1.Close();
    dopolna1.ParamByName("tar").SetAsString(entry.code);
    dopolna1.Open();
    summary.CodeLookedUp(entry.code, dopolna1.RecordCount());
    if (dopolna1.RecordCount() == 0) {
        summary.CodeAdded(1);  // one insert, one row
        return;
    }
    const ListValues values{entry.rate, entry.unit, entry.vat};
    // tarifi not extended yet: the merge would find y2020 = 0 in every row and set it.
    const bool extended = dopolna1.FindField("y2020") != nullptr;
    for (dopolna1.First(); !dopolna1.Eof(); dopolna1.Next()) {
        dopolna1.Edit();
        takeListValues(dopolna1, values);
        if (extended) dopolna1.FieldByName("y2020").SetAsInteger(1);
        dopolna1.Post();  // kept pending: nothing is sent
    }
    // The write-backs the merge would send, built and not sent.
    bool stops = false;
    for (mysql::RowWriteBack& writeBack : dopolna1.TakeWriteBacks()) {
        if (!stops && !writeBack.sql.empty() && MatchesOtherRows(writeBack)) stops = true;
        if (!extended) writeBack.setColumns.push_back("y2020");
        // A write-back that goes through matches exactly its one row.
        summary.RowWritten(entry.code, writeBack.setColumns, writeBack.setColumns.empty() ? 0 : 1);
    }
    if (stops) summary.TwinCode(entry.code, position);
}

// Only a table without a primary key can hold rows its write-back cannot tell
// apart; the server counts the rows the write-back's condition would match.
bool TForm1::MatchesOtherRows(const mysql::RowWriteBack& writeBack) {
    if (!MyConnection1.IndexOf(MyConnection1.Database(), "tarifi").primaryKey.empty()) return false;
    mysql::TMyQuery matched(MyConnection1, {"SELECT COUNT(*) AS n FROM tarifi WHERE " + writeBack.identity});
    matched.Open();
    return matched.FieldByName("n").AsInteger() > 1;
}

}  // namespace tariffupdate
