/*
 * Gathers from the server what the undo needs besides tarifi's rows. readUndoColumns records the
 * columns the server fills or moves and their known defaults. describeRows adds each column's
 * value kind and the identity columns. readReferences collects foreign keys pointing at tarifi,
 * withReferringTables adds their tables to the held set, and referencedRows marks rows of `now`
 * those keys reach. Values are compared through mysql::canonicalValue with the kinds from
 * describeRows, so that call must come before referencedRows; otherwise kinds is empty and values
 * compare as read.
 */
#include "tariffupdate/UndoFacts.h"

#include <algorithm>
#include <cstdint>

#include "mysql/query.h"
#include "mysql/row_match.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {
namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 a valid argument to std::tolower.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A BIT default (b'101') as the bytes a BIT value comes as, most significant first.
std::optional<UndoValue> bitsOf(const std::string& digits) {
    // Rejects empty text, non-binary digits and more than 64 digits, so std::stoull cannot fail or
    // overflow.
    if (digits.empty() || digits.size() > 64 || digits.find_first_not_of("01") != std::string::npos) return std::nullopt;
    std::uint64_t number = std::stoull(digits, nullptr, 2);
    std::string bytes;
    // The do-while yields one zero byte for b'0'. For b'100000001' (257) it gives bytes 0x01 0x01,
    // high byte first.
    do {
        bytes.insert(bytes.begin(), static_cast<char>(number & 0xFF));
        number >>= 8;
    } while (number != 0);
    return UndoValue(bytes);
}

// A default as information_schema shows it: a quoted string, NULL, a number, or an
// expression (current_timestamp()) that the server works out at each insert, which
// says nothing of a row. Unknown where the column has no default.
std::optional<UndoValue> defaultOf(mysql::TField& field, bool nullable) {
    // A null column_default means no default clause: NULL for a nullable column, unknown
    // otherwise.
    if (field.IsNull()) return nullable ? std::optional<UndoValue>(UndoValue()) : std::nullopt;
    const std::string text = field.AsString();
    if (text == "NULL") return UndoValue();
    if (text.size() >= 3 && text.starts_with("b'") && text.back() == '\'') return bitsOf(text.substr(2, text.size() - 3));
    // Strips the outer quotes and collapses each doubled quote, so 'it''s' gives it's.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        std::string value;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            value.push_back(text[i]);
            if (text[i] == '\'' && text[i + 1] == '\'') ++i;
        }
        return UndoValue(value);
    }
    if (has(text, "(")) return std::nullopt;
    return UndoValue(text);
}

// Matches names ignoring case and returns columns.size() when none matches, which referencedRows
// treats as absent.
std::size_t columnAt(const UndoTable& table, const std::string& name) {
    const std::string wanted = lower(name);
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (lower(table.columns[i]) == wanted) return i;
    }
    return table.columns.size();
}

// at[i] is the tarifi column whose kind normalizes values[i]. NULLs, columns beyond kinds and
// values canonicalValue cannot read are kept as read.
UndoRow canonical(const UndoRow& values, const std::vector<std::size_t>& at, const UndoColumns& facts) {
    UndoRow key;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::size_t column = at[i];
        if (values[i] && column < facts.kinds.size()) {
            key.push_back(mysql::canonicalValue(facts.kinds[column], *values[i]).value_or(*values[i]));
        } else {
            key.push_back(values[i]);
        }
    }
    return key;
}

}  // namespace

UndoColumns readUndoColumns(mysql::TMyConnection& connection, const std::string& database) {
    UndoColumns facts;
    mysql::TMyQuery columns(connection, undoColumnsSql(database));
    columns.Open();
    for (; !columns.Eof(); columns.Next()) {
        const std::string name = columns.FieldByName("column_name").AsString();
        const std::string extra = lower(columns.FieldByName("extra").AsString());
        // A column is given back if it has ON UPDATE; auto-increment and generated ones count as
        // computed.
        if (has(extra, "on update")) facts.givenBack.insert(name);
        if (has(extra, "auto_increment") || has(extra, "generated") || has(extra, "virtual") ||
            has(extra, "persistent") || has(extra, "stored")) {
            facts.computed.insert(name);
        }
        const bool nullable = columns.FieldByName("is_nullable").AsString() == "YES";
        if (auto value = defaultOf(columns.FieldByName("column_default"), nullable)) facts.defaults[name] = *value;
    }
    columns.Close();
    return facts;
}

void describeRows(UndoColumns& facts, const UndoTable& now, const std::string& database,
                  const std::vector<std::string>& primaryKey) {
    // Clearing kinds makes a repeat call replace them rather than append to them.
    facts.kinds.clear();
    for (const mysql::ColumnDefinition& column : now.definitions) facts.kinds.push_back(mysql::valueKindOf(column.type));
    facts.identity = mysql::exactColumns(now.definitions, {database, "tarifi"}, primaryKey);
}

std::vector<ForeignKeyRef> readReferences(mysql::TMyConnection& connection, const std::string& database) {
    std::vector<ForeignKeyRef> references;
    mysql::TMyQuery keys(connection, referencesSql(database));
    keys.Open();
    for (; !keys.Eof(); keys.Next()) {
        ForeignKeyRef key{keys.FieldByName("table_schema").AsString(), keys.FieldByName("table_name").AsString(),
                          keys.FieldByName("constraint_name").AsString(), {}, {}};
        // Rows of one constraint must arrive consecutively; each new schema, table or name starts
        // a key, and the column pairs keep their arrival order.
        if (references.empty() || references.back().schema != key.schema || references.back().table != key.table ||
            references.back().name != key.name) {
            references.push_back(key);
        }
        references.back().columns.push_back(keys.FieldByName("column_name").AsString());
        references.back().parentColumns.push_back(keys.FieldByName("referenced_column_name").AsString());
    }
    keys.Close();
    return references;
}

std::vector<live::TriggerTable> withReferringTables(std::vector<live::TriggerTable> held,
                                                   const std::vector<ForeignKeyRef>& references,
                                                   const std::string& database) {
    for (const ForeignKeyRef& key : references) {
        if (key.schema == database && key.table == "tarifi") continue;
        const bool there = std::any_of(held.begin(), held.end(), [&](const live::TriggerTable& table) {
            return table.schema == key.schema && table.table == key.table;
        });
        // Tables already held keep their entry; a new one is added with its third field false. The
        // result is sorted by schema and then table.
        if (!there) held.push_back({key.schema, key.table, false});
    }
    std::sort(held.begin(), held.end(), [](const live::TriggerTable& a, const live::TriggerTable& b) {
        return std::tie(a.schema, a.table) < std::tie(b.schema, b.table);
    });
    return held;
}

std::set<std::size_t> referencedRows(mysql::TMyConnection& connection, const std::vector<ForeignKeyRef>& references,
                                     const UndoTable& now, const UndoColumns& facts) {
    std::set<std::size_t> referenced;
    for (const ForeignKeyRef& key : references) {
        std::vector<std::size_t> at;
        for (const std::string& column : key.parentColumns) at.push_back(columnAt(now, column));
        // A key naming a column that tarifi lacks cannot match any row and is skipped.
        if (std::find(at.begin(), at.end(), now.columns.size()) != at.end()) continue;
        std::set<UndoRow> referred;
        mysql::TMyQuery rows(connection, referringValuesSql(key.schema, key.table, key.columns));
        rows.Open();
        for (; !rows.Eof(); rows.Next()) {
            UndoRow values;
            for (const std::string& column : key.columns) values.push_back(rows.FieldByName(column).Value());
            referred.insert(canonical(values, at, facts));
        }
        rows.Close();
        if (referred.empty()) continue;
        for (std::size_t row = 0; row < now.rows.size(); ++row) {
            UndoRow values;
            for (std::size_t column : at) values.push_back(now.rows[row][column]);
            // If a referring row holds "0101" against tarifa, every row of `now` whose canonical
            // tarifa is "0101" goes into the set.
            if (referred.contains(canonical(values, at, facts))) referenced.insert(row);
        }
    }
    return referenced;
}

}  // namespace tariffupdate
