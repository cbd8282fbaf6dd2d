#include "mysql/row_write_back.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "mysql/row_update.h"

namespace mysql {

std::uint64_t matchedRows(const QueryResult& result) {
    unsigned long long matched = 0;
    if (std::sscanf(result.info.c_str(), "Rows matched: %llu", &matched) == 1) return matched;
    return result.affectedRows;
}

RowWriteBack buildWriteBack(TMyConnection& connection, const std::vector<ColumnDefinition>& columns,
                            const Row& fetched, const Row& edited) {
    RowUpdate update{columns, fetched, edited, changedColumns(columns, fetched, edited), {}, {}};
    if (update.changed.empty()) return {};
    update.target = targetOf(columns, update.changed);
    const TableIndex& index = connection.IndexOf(update.target.schema, update.target.table);
    update.identity = chooseIdentity(columns, update.target, index);
    // A text value that lost characters on its way here equals no stored value (and
    // under a strict mode the server refuses to convert the stored one to compare):
    // the row is told by every other column that compares exactly, so that a key
    // without it never matches rows of other codes.
    const auto lost = [&](std::size_t i) { return mayHaveLostCharacters(columns[i], fetched[i], index); };
    if (std::any_of(update.identity.begin(), update.identity.end(), lost)) {
        update.identity = comparableColumns(columns, update.target);
        std::erase_if(update.identity, lost);
    }
    // Without identity columns the UPDATE would have no WHERE and change every row.
    if (update.identity.empty()) {
        throw EDatabaseError("Update failed. No column identifies the row of '" + update.target.table + "'");
    }
    connection.Open();
    RowWriteBack writeBack{buildUpdateStatement(update, connection.NoBackslashEscapes()), {},
                           identityCondition(update, connection.NoBackslashEscapes())};
    for (std::size_t i : update.changed) writeBack.setColumns.push_back(columns[i].orgName);
    return writeBack;
}

void checkWrittenBack(const QueryResult& answer) {
    const std::uint64_t matched = matchedRows(answer);
    if (matched != 1) {
        throw EStatementRanError("Update failed. Found " + std::to_string(matched) + " records.");
    }
}

void writeRowBack(TMyConnection& connection, const std::vector<ColumnDefinition>& columns, const Row& fetched,
                  const Row& edited) {
    const RowWriteBack writeBack = buildWriteBack(connection, columns, fetched, edited);
    if (!writeBack.sql.empty()) checkWrittenBack(connection.Execute(writeBack.sql));
}

}  // namespace mysql
