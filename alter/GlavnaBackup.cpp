// The copies of korisnik, profakturi and sbroj kept on the server before their
// first ALTER, and --undo, which puts them back. Only a table the statements will
// change is copied; a copy made by a run that stopped after altering its table is
// kept, so it still holds the table as it was before any alteration.
#include <algorithm>

#include "alter/Glavna.h"
#include "alter/GlavnaDefinition.h"
#include "mysql/settings/settings.h"
#include "rtl/exception.h"
#include "ui/application.h"

namespace alter {
namespace {

mysql::KeptTable keptTable(const std::string& table) { return {kDatabase1, table, table + kCopySuffix}; }

}  // namespace

bool TfGlavna::KeepsCopies() const { return !App().Options().noBackup && !mysql::defaultNoBackup(); }

std::vector<std::string> TfGlavna::TablesToChange(const std::vector<std::optional<Definition>>& before) const {
    std::vector<std::string> tables;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!before[i]) continue;  // a missing table or column: its statement changes nothing
        const PlannedColumn& column = kAlteredColumns[i];
        if (describe(before[i]->facts) == describe(planned(column, before[i]->tableCharset))) continue;
        if (std::find(tables.begin(), tables.end(), column.table) == tables.end()) tables.emplace_back(column.table);
    }
    return tables;
}

void TfGlavna::KeepCopies(const std::vector<std::optional<Definition>>& before) {
    const std::vector<std::string> tables = TablesToChange(before);
    if (!KeepsCopies()) {
        for (const std::string& table : tables) {
            summary.Copy({table, keptTable(table).copy, CopyOutcome::Skipped, {}});
        }
        return;
    }
    // Every name is checked before the first copy, so a foreign table stops the run
    // before any change.
    summary.Reached("checking the names of the copies");
    std::vector<mysql::FoundCopy> found;
    for (const std::string& table : tables) {
        found.push_back(mysql::findCopy(MyConnection1, keptTable(table), kCopyMarks));
        if (found.back().state == mysql::CopyState::Foreign) throw rtl::Exception(foreignCopyMessage(table));
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const mysql::KeptTable kept = keptTable(tables[i]);
        if (found[i].state == mysql::CopyState::Complete) {
            summary.Copy({kept.table, kept.copy, CopyOutcome::Kept, {}});
        } else if (summary.DryRun()) {
            summary.Copy({kept.table, kept.copy, CopyOutcome::ToMake, {}});
        } else {
            summary.Reached("copying " + kept.table + " to " + kept.copy);
            mysql::makeCopy(MyConnection1, kept, kCopyMarks, found[i].state);
            summary.Copy({kept.table, kept.copy, CopyOutcome::Made, {}});
        }
    }
}

void TfGlavna::UndoRun() {
    summary.Reached("reading the copies of the tables");
    std::vector<mysql::PutBack> copies;
    for (const char* table : kCopiedTables) {
        const mysql::KeptTable kept = keptTable(table);
        const mysql::FoundCopy found = mysql::findCopy(MyConnection1, kept, kCopyMarks);
        switch (found.state) {
        case mysql::CopyState::Absent: break;
        case mysql::CopyState::Copying:
        case mysql::CopyState::Empty: summary.Copy({kept.table, kept.copy, CopyOutcome::Incomplete, {}}); break;
        case mysql::CopyState::Foreign: summary.Copy({kept.table, kept.copy, CopyOutcome::NotOurs, {}}); break;
        case mysql::CopyState::Complete:
            copies.push_back({kept, found.comment, mysql::freeName(MyConnection1, kDatabase1, table + std::string(kAlteredSuffix))});
            break;
        }
    }
    if (!summary.DryRun() && !copies.empty()) {
        summary.Reached("putting the tables back from their copies");
        mysql::putBack(MyConnection1, copies, kCopyMarks);
    }
    for (const mysql::PutBack& copy : copies) {
        summary.Copy({copy.kept.table, copy.kept.copy, summary.DryRun() ? CopyOutcome::ToPutBack : CopyOutcome::PutBack,
                      copy.asideAs});
    }
    summary.Finish();
    Close();
}

}  // namespace alter
