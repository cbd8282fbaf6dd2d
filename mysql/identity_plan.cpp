#include "mysql/identity_plan.h"

#include <algorithm>

#include "mysql/field_value.h"
#include "rtl/ascii_case.h"

namespace mysql {

namespace {

bool contains(const std::vector<std::string>& lowerNames, const std::string& name) {
    return std::find(lowerNames.begin(), lowerNames.end(), rtl::lowerAscii(name)) != lowerNames.end();
}

bool chosen(const std::vector<std::size_t>& identity, std::size_t column) {
    return std::find(identity.begin(), identity.end(), column) != identity.end();
}

bool isInexact(const ColumnDefinition& column) {
    const ValueKind kind = valueKindOf(column.type);
    return kind == ValueKind::Decimal || kind == ValueKind::Float;
}

bool isAutoIncrement(const ColumnDefinition& column) { return (column.flags & column_flag::kAutoIncrement) != 0; }

// Which rule of chooseIdentity gave these columns: the first column tells, as each
// rule takes only columns the earlier ones had none of.
IdentityBasis basisOf(const std::vector<ColumnDefinition>& columns, const std::vector<std::size_t>& identity,
                      const TableIndex& index) {
    if (identity.empty()) return IdentityBasis::Nothing;
    const ColumnDefinition& first = columns[identity.front()];
    if (contains(index.primaryKey, first.orgName)) return IdentityBasis::PrimaryKey;
    if (contains(index.indexed, first.orgName)) return IdentityBasis::Indexed;
    if (isAutoIncrement(first)) return IdentityBasis::AutoIncrement;
    return IdentityBasis::EveryColumn;
}

// The columns the rule looks at, of which it compares those that compare exactly.
bool ruleTakes(IdentityBasis basis, const ColumnDefinition& column, const TableIndex& index) {
    switch (basis) {
    case IdentityBasis::PrimaryKey: return contains(index.primaryKey, column.orgName);
    case IdentityBasis::Indexed: return contains(index.indexed, column.orgName);
    case IdentityBasis::AutoIncrement: return isAutoIncrement(column);
    case IdentityBasis::EveryColumn:
    case IdentityBasis::Nothing: return true;
    }
    return true;
}

}  // namespace

IdentityPlan planIdentity(const std::vector<ColumnDefinition>& columns, const TargetTable& target,
                          const TableIndex& index) {
    const std::vector<std::size_t> identity = chooseIdentity(columns, target, index);
    IdentityPlan plan;
    plan.basis = basisOf(columns, identity, index);
    bool lossyUsed = false;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const ColumnDefinition& column = columns[i];
        if (!belongsTo(column, target)) continue;
        plan.columns.push_back(column.orgName);
        if (isAutoIncrement(column)) plan.autoIncrement = column.orgName;
        if (chosen(identity, i)) {
            plan.used.push_back(column.orgName);
            if (valueKindOf(column.type) == ValueKind::Bits) plan.bits.push_back(column.orgName);
            lossyUsed = lossyUsed || contains(index.otherCharset, column.orgName);
        } else if (ruleTakes(plan.basis, column, index)) {
            plan.leftOut.push_back(
                {column.orgName, isInexact(column) ? LeftOutBecause::Inexact : LeftOutBecause::BlobOrText});
        }
    }
    // A lossy value in the identity makes that row's identity every other exactly
    // comparable column, each lossy one of them left out where its value lost characters.
    if (lossyUsed && !index.readIn.empty()) {
        for (std::size_t i : comparableColumns(columns, target)) {
            if (contains(index.otherCharset, columns[i].orgName)) plan.lossy.push_back(columns[i].orgName);
        }
    }
    return plan;
}

}  // namespace mysql
