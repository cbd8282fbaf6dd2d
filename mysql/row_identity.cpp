/*
 * Picks the result columns used to find a fetched row again in its table. columnsWhere keeps
 * columns that belong to the target table, compare exactly and pass a predicate. chooseIdentity
 * tries predicates from the strongest key downwards until one yields columns.
 */
#include "mysql/row_identity.h"

#include <algorithm>

#include "mysql/field_value.h"
#include "rtl/ascii_case.h"

namespace mysql {

namespace {

bool contains(const std::vector<std::string>& lowerNames, const std::string& name) {
    // Only the probed name is lowered, so lowerNames must already be lower case, as TableIndex's
    // lists are.
    return std::find(lowerNames.begin(), lowerNames.end(), rtl::lowerAscii(name)) != lowerNames.end();
}

// Floating and decimal values do not compare exactly, so they never identify a row.
bool canIdentify(const ColumnDefinition& column) {
    const ValueKind kind = valueKindOf(column.type);
    return kind != ValueKind::Decimal && kind != ValueKind::Float;
}

// BLOB and TEXT columns both come as blob types.
bool isBlobOrText(const ColumnDefinition& column) {
    switch (column.type) {
    case FieldType::TinyBlob: case FieldType::MediumBlob: case FieldType::LongBlob:
    case FieldType::Blob: case FieldType::Json: case FieldType::Geometry:
        return true;
    default:
        // Any other type counts by the blob flag, so a column of another type that carries that
        // flag is excluded too.
        return (column.flags & column_flag::kBlob) != 0;
    }
}

template <typename Predicate>
std::vector<std::size_t> columnsWhere(const std::vector<ColumnDefinition>& columns, const TargetTable& target,
                                      Predicate predicate) {
    std::vector<std::size_t> chosen;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (belongsTo(columns[i], target) && canIdentify(columns[i]) && predicate(columns[i])) {
            chosen.push_back(i);
        }
    }
    return chosen;
}

}  // namespace

bool mayHaveLostCharacters(const ColumnDefinition& column, const Cell& value, const TableIndex& index) {
    // A null cell never counts, and nothing counts when readIn is empty, whatever otherCharset
    // lists.
    return !index.readIn.empty() && value && value->find('?') != std::string::npos &&
           contains(index.otherCharset, column.orgName);
}

bool belongsTo(const ColumnDefinition& column, const TargetTable& target) {
    // Table names compare exactly, and a missing schema on either side matches any schema.
    return !column.orgTable.empty() && column.orgTable == target.table &&
           (target.schema.empty() || column.schema.empty() || column.schema == target.schema);
}

std::vector<std::size_t> chooseIdentity(const std::vector<ColumnDefinition>& columns,
                                        const TargetTable& target, const TableIndex& index) {
    auto chosen = columnsWhere(columns, target,
                               [&](const ColumnDefinition& c) { return contains(index.primaryKey, c.orgName); });
    // Every stage is filtered by canIdentify. So a primary key made only of a DECIMAL column
    // yields nothing, and the choice falls to the indexed columns, which skip it too. It then
    // falls to the auto-increment flag and finally to every comparable column.
    if (chosen.empty()) {
        chosen = columnsWhere(columns, target,
                              [&](const ColumnDefinition& c) { return contains(index.indexed, c.orgName); });
    }
    if (chosen.empty()) {
        chosen = columnsWhere(columns, target, [](const ColumnDefinition& c) {
            return (c.flags & column_flag::kAutoIncrement) != 0;
        });
    }
    if (chosen.empty()) chosen = comparableColumns(columns, target);
    return chosen;
}

std::vector<std::size_t> comparableColumns(const std::vector<ColumnDefinition>& columns, const TargetTable& target) {
    return columnsWhere(columns, target, [](const ColumnDefinition& c) { return !isBlobOrText(c); });
}

}  // namespace mysql
