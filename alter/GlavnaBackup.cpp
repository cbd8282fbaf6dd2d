// The copies of korisnik, profakturi and sbroj kept on the server before their
// first ALTER, and --undo, which gives the four columns the definitions their copies
// hold back, with ALTER on the live tables: their rows, the invoices and counters the
// application wrote since included, stay, and so do the copies. Only a table the
// statements will change is copied; a copy made by a run that stopped after altering
// its table is kept, so it still holds the table as it was before any alteration.
#include <algorithm>
#include <cctype>

#include "alter/StoredValues.h"
#include "live/failure_advice.h"
#include "live/lock_wait.h"
#include "mysql/literal.h"
#include "rtl/ascii_case.h"

#include "alter/Glavna.h"
#include "alter/GlavnaDefinition.h"
#include "mysql/settings/settings.h"
#include "rtl/exception.h"
#include "ui/application.h"

namespace alter {
namespace {

live::KeptTable keptTable(const std::string& table) { return {kDatabase1, table, table + kCopySuffix}; }

// The length a text type gives its values ("varchar(12)": 12); a type without one
// limits nothing the check counts.
unsigned lengthOf(const std::string& type) {
    const auto open = type.find('(');
    if (open == std::string::npos || !std::isdigit(static_cast<unsigned char>(type[open + 1]))) return 1u << 24;
    return static_cast<unsigned>(std::stoul(type.substr(open + 1)));
}

std::uint64_t count(mysql::TMyQuery& query, const char* name) {
    return static_cast<std::uint64_t>(query.FieldByName(name).AsInteger());
}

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
            summary.Copy({table, keptTable(table).copy, CopyOutcome::Skipped});
        }
        return;
    }
    // Every name is checked before the first copy, so a foreign table stops the run
    // before any change.
    summary.Reached("checking the names of the copies");
    std::vector<live::FoundCopy> found;
    for (const std::string& table : tables) {
        found.push_back(live::findCopy(MyConnection1, keptTable(table), kCopyMarks));
        if (found.back().state == live::CopyState::Foreign) throw rtl::Exception(foreignCopyMessage(table));
    }
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const live::KeptTable kept = keptTable(tables[i]);
        if (found[i].state == live::CopyState::Complete) {
            summary.Copy({kept.table, kept.copy, CopyOutcome::Kept});
        } else if (summary.DryRun()) {
            summary.Copy({kept.table, kept.copy, CopyOutcome::ToMake});
        } else {
            summary.Reached("copying " + kept.table + " to " + kept.copy);
            live::makeCopy(MyConnection1, kept, kCopyMarks, found[i].state);
            summary.Copy({kept.table, kept.copy, CopyOutcome::Made});
        }
    }
}

void TfGlavna::UndoRun() {
    summary.Reached("reading the copies of the tables");
    const auto now = ReadDefinitions();
    struct Restore {
        std::size_t column;  // in kAlteredColumns
        ColumnFacts before;  // as the copy holds it
    };
    std::vector<Restore> restores;
    std::vector<live::KeptTable> restored;
    for (const char* table : kCopiedTables) {
        const live::KeptTable kept = keptTable(table);
        const live::FoundCopy found = live::findCopy(MyConnection1, kept, kCopyMarks);
        switch (found.state) {
        case live::CopyState::Absent: continue;
        case live::CopyState::Copying:
        case live::CopyState::Empty: summary.Copy({kept.table, kept.copy, CopyOutcome::Incomplete}); continue;
        case live::CopyState::Foreign: summary.Copy({kept.table, kept.copy, CopyOutcome::NotOurs}); continue;
        case live::CopyState::Complete: break;
        }
        const std::size_t first = restores.size();
        const auto copied = ReadCopyDefinitions(kept.copy);
        for (std::size_t i = 0; i < std::size(kAlteredColumns); ++i) {
            if (kAlteredColumns[i].table != std::string(table) || !now[i] || !copied[i]) continue;
            if (describe(now[i]->facts) == describe(copied[i]->facts)) continue;
            restores.push_back({i, copied[i]->facts});
        }
        summary.Copy({kept.table, kept.copy, restores.size() > first ? CopyOutcome::ToRestore : CopyOutcome::Kept});
        if (restores.size() > first) restored.push_back(kept);
    }
    // Every value now stored, the application's later ones too, must fit the
    // definition it goes back to; else nothing is changed.
    std::string problems;
    for (const Restore& restore : restores) {
        const PlannedColumn& column = kAlteredColumns[restore.column];
        ColumnReport& report = summary.Column(column.table, column.column);
        report.before = describe(now[restore.column]->facts);
        report.planned = describe(restore.before);
        report.after = report.planned;
        summary.Reached(std::string("checking the values of ") + column.table + "." + column.column);
        const unsigned length = lengthOf(restore.before.type);
        mysql::TMyQuery query(MyConnection1, {storedValuesSql(column, now[restore.column]->facts, restore.before, length)});
        query.Open();
        const StoredValueCounts counts{count(query, "nulls"), count(query, "too_long"), count(query, "lost"),
                                       count(query, "high"), count(query, "any")};
        report.valuesLost = counts.any;
        for (const std::string& problem :
             storedValueProblems(column, now[restore.column]->facts, restore.before, counts, length)) {
            problems.append(problem).append(". ");
        }
    }
    if (!problems.empty()) {
        throw live::fixFirst(problems + "The undo changed nothing: no definition was given back",
                             "the stored values named");
    }
    if (!summary.DryRun()) {
        for (const Restore& restore : restores) {
            const PlannedColumn& column = kAlteredColumns[restore.column];
            summary.Column(column.table, column.column).after.clear();
            summary.Reached(std::string("giving ") + column.table + "." + column.column + " its definition back");
            mysql::TMyCommand modify(MyConnection1, {"ALTER TABLE `gbaza`." + mysql::quoteIdentifier(column.table) +
                                                     " MODIFY COLUMN " + mysql::quoteIdentifier(column.column) + " " +
                                                     describe(restore.before)});
            live::retryLockWaits(MyConnection1, std::string("the table gbaza.") + column.table,
                                 [&] { modify.Execute(); });
            summary.Column(column.table, column.column).altered = true;
        }
        for (const live::KeptTable& kept : restored) summary.Copy({kept.table, kept.copy, CopyOutcome::Restored});
        summary.Reached("reading the definitions given back");
        ReadDefinitionsAfter();
    }
    summary.Finish();
    Close();
}

std::vector<std::optional<TfGlavna::Definition>> TfGlavna::ReadCopyDefinitions(const std::string& copy) {
    std::vector<std::optional<Definition>> found(std::size(kAlteredColumns));
    mysql::TMyQuery columns(MyConnection1, copyDefinitionsSql(copy));
    columns.Open();
    for (; !columns.Eof(); columns.Next()) {
        const std::string column = columns.FieldByName("col").AsString();
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (copy != kAlteredColumns[i].table + std::string(kCopySuffix) || !rtl::equalsIgnoringCase(column, kAlteredColumns[i].column)) {
                continue;
            }
            found[i] = Definition{FactsOf(columns), ""};
        }
    }
    return found;
}

}  // namespace alter
