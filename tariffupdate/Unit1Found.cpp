// What the reads before the first change find out about a database's tarifi: that
// the table is there at all, and whether an update is complete. Having the 2020
// columns is not enough: an update stopped mid-way whose staging table was removed
// since (it looks like a table left over) has them too, with codes still unmerged.
#include "mysql/failure_advice.h"
#include "tariffupdate/ListEntries.h"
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
    throw mysql::fixFirst(missingTarifiMessage(database, removeStaging),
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

}  // namespace tariffupdate
