// The reads before the alteration, one check for the run and the dry run alike.
// Changing a column's definition converts every stored value: a lenient server turns
// NULL into '', cuts longer values short and stores "?" for what the new character
// set lacks, without a word; a strict one refuses, but only after the earlier
// statements have run. Either way the values are the customer's: every value of the
// four columns is checked against its new definition before the first statement.
#include <string>

#include "alter/Glavna.h"
#include "alter/GlavnaDefinition.h"
#include "alter/StoredValues.h"
#include "live/failure_advice.h"
#include "mysql/query.h"

namespace alter {
namespace {

std::uint64_t count(mysql::TMyQuery& query, const char* name) {
    return static_cast<std::uint64_t>(query.FieldByName(name).AsInteger());
}

}  // namespace

void TfGlavna::CheckStoredValues(const std::vector<std::optional<Definition>>& before) {
    std::string problems;
    std::string firstProblem;  // where the run stops: the first column found at fault
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A missing table or column is the statement's to report.
        if (!before[i]) continue;
        const PlannedColumn& change = kAlteredColumns[i];
        const std::string step = std::string("checking the values of ") + change.table + "." + change.column;
        summary.Reached(step);
        const ColumnFacts& now = before[i]->facts;
        const ColumnFacts after = planned(change, before[i]->tableCharset);
        mysql::TMyQuery query(MyConnection1, {storedValuesSql(change, now, after, kNewLength)});
        query.Open();
        const StoredValueCounts counts{count(query, "nulls"), count(query, "too_long"), count(query, "lost"),
                                       count(query, "high"), count(query, "latin"), count(query, "any")};
        summary.Column(change.table, change.column).valuesLost = counts.any;
        for (const std::string& problem : storedValueProblems(change, now, after, counts, kNewLength)) {
            problems.append(problem).append(". ");
            if (firstProblem.empty()) firstProblem = step;
        }
    }
    if (problems.empty()) return;
    summary.Reached(firstProblem);
    throw live::fixFirst(problems + "Nothing was altered", "the stored values named");
}

}  // namespace alter
