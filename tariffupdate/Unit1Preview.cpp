// The dry run: what UpdateTarifi would do to the current database now, found with
// reads only. The codes come from the built-in list instead of the staging table
// (which a dry run must not create); each is looked up with the merge's own query,
// so the server matches codes exactly as in the merge, and each row found gets the
// list's values in edit mode, where the write-back's own comparison tells which
// columns it would set. Nothing is written back. Before the walk it says what the
// copy would leave to the server and, where it is out of the ordinary, how rows of
// tarifi would be found again.
#include <algorithm>
#include <utility>
#include <vector>

#include "live/failure_advice.h"
#include "mysql/table_identity.h"
#include "tariffupdate/MergeRules.h"
#include "tariffupdate/TwinRows.h"
#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {
namespace {

// The 2020 columns as c1 adds them: rows written back after it carry them.
std::vector<mysql::ColumnDefinition> addedColumnTypes() {
    std::vector<mysql::ColumnDefinition> columns;
    for (const auto& [name, type] : {std::pair{"y2020", mysql::FieldType::Long},
                                     std::pair{"cs2019", mysql::FieldType::NewDecimal},
                                     std::pair{"em2019", mysql::FieldType::String}}) {
        mysql::ColumnDefinition column;
        column.name = column.orgName = name;
        column.type = type;
        columns.push_back(std::move(column));
    }
    return columns;
}

// A primary key of columns that always compare finds every row by itself.
bool ordinary(const mysql::IdentityPlan& plan) {
    return plan.basis == mysql::IdentityBasis::PrimaryKey && plan.leftOut.empty() && plan.lossy.empty();
}

}  // namespace

mysql::TableIdentity TForm1::ForetellTarifi(bool extend) {
    const std::string database = MyConnection1.Database();
    mysql::TMyQuery generated(MyConnection1, {live::generatedColumnsSql(MyConnection1, database, "tarifi", true)});
    generated.Open();
    std::vector<std::string> names;
    for (; !generated.Eof(); generated.Next()) names.push_back(generated.FieldByName("name").AsString());
    summary.GeneratedColumns(std::move(names));
    mysql::TableIdentity identity = mysql::readTableIdentity(
        MyConnection1, database, "tarifi", extend ? addedColumnTypes() : std::vector<mysql::ColumnDefinition>{});
    if (!ordinary(identity.plan)) summary.RowIdentity(identity);
    // Only there can a write-back's condition match rows other than its own.
    countMatches_ = !ordinary(identity.plan);
    return identity;
}

void TForm1::PreviewUpdate(bool extend) {
    if (extend) summary.ColumnsAdded(kAddedColumns);
    const mysql::TableIdentity identity = ForetellTarifi(extend);
    bar.SetPosition(kBarStarted);
    CountRows();
    summary.Reached(Step::Merge);
    const std::vector<ListEntry>& list = builtInList();
    bar.SetMax(static_cast<int>(list.size()));
    bar.SetPosition(0);
    summary.MergeStarts(list.size());
    // A run that finishes a cut one leaves the codes below its mark alone.
    if (progress_.any) {
        const auto merged = static_cast<std::uint64_t>(std::count_if(
            list.begin(), list.end(), [&](const ListEntry& entry) { return MergedBefore(progress_, entry.code); }));
        summary.MergeResumed(merged, progress_.toEnd ? std::string() : progress_.before,
                             RowsOfCodesMergedBefore(progress_));
        bar.SetPosition(static_cast<int>(merged));
    }
    std::uint64_t position = 0;
    for (const ListEntry& entry : list) {
        ++position;
        if (MergedBefore(progress_, entry.code)) continue;
        PreviewCode(entry, position);
        summary.CodeMerged();
        bar.StepIt();
    }
    const DatabaseSummary& found = summary.Databases().back();
    if (found.twinCodes > 0) {
        const std::string database = MyConnection1.Database();
        throw live::startAgain(twinCodesForecast(database, found.twinCodes, found.firstTwinCodes,
                                                 primaryKeyStatement(database, identity.plan)),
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

// Only a table without a primary key (or one that may not find a row by it) can
// hold rows its write-back cannot tell apart; the server counts the rows the
// write-back's condition would match.
bool TForm1::MatchesOtherRows(const mysql::RowWriteBack& writeBack) {
    if (!countMatches_) return false;
    mysql::TMyQuery matched(MyConnection1, {"SELECT COUNT(*) AS n FROM tarifi WHERE " + writeBack.identity});
    matched.Open();
    return matched.FieldByName("n").AsInteger() > 1;
}

}  // namespace tariffupdate
