/*
 * Finds the other tables that a table's triggers use, and how. namedByTriggers parses each trigger
 * body on the table with tablesNamedIn and merges repeated names. existing keeps only the names
 * the server has as a base table, system-versioned table or view, in the server's own spelling.
 * triggerTables then drops the table itself and sorts the rest. lockList and heldText turn that
 * result into a LOCK TABLES-style list with WRITE or READ, and into readable text.
 */
#include "live/trigger_tables.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "live/trigger_body.h"
#include "mysql/literal.h"
#include "mysql/query.h"
#include "rtl/ascii_case.h"

namespace live {
namespace {

// The set gives each value once, in sorted order. An empty set would give "", but existing returns
// before building its lists when nothing is named.
std::string quotedList(const std::set<std::string>& values, bool noBackslashEscapes) {
    std::string list;
    for (const std::string& value : values) {
        list.append(list.empty() ? "" : ",").append(mysql::quoteString(value, noBackslashEscapes));
    }
    return list;
}

// The names a trigger of database names, each unqualified one in the trigger's
// database (where the server looks for it).
std::vector<TriggerTable> namedByTriggers(mysql::TMyConnection& connection, const std::string& database,
                                          const std::string& table) {
    // The escape mode is read once and used for both literals of the query.
    const bool noEscapes = connection.NoBackslashEscapes();
    mysql::TMyQuery triggers(connection, {"SELECT ACTION_STATEMENT AS body FROM information_schema.TRIGGERS",
                                          "WHERE EVENT_OBJECT_SCHEMA=" + mysql::quoteString(database, noEscapes) +
                                              " AND EVENT_OBJECT_TABLE=" + mysql::quoteString(table, noEscapes)});
    triggers.Open();
    std::vector<TriggerTable> named;
    for (; !triggers.Eof(); triggers.Next()) {
        for (const NamedTable& found : tablesNamedIn(triggers.FieldByName("body").AsString())) {
            // An unqualified name is taken as being in the trigger's database. A table named by
            // several triggers is kept once, and is written if any of them writes it.
            TriggerTable use{found.schema.empty() ? database : found.schema, found.table, found.written};
            const auto same = std::find_if(named.begin(), named.end(), [&](const TriggerTable& known) {
                return known.schema == use.schema && known.table == use.table;
            });
            if (same == named.end()) {
                named.push_back(std::move(use));
            } else {
                same->written = same->written || use.written;
            }
        }
    }
    return named;
}

// The server's own spelling of each name it has as a base table or view; where names
// are compared without case (lower_case_table_names), a body may spell them otherwise.
std::vector<TriggerTable> existing(mysql::TMyConnection& connection, std::vector<TriggerTable> named) {
    // Returns before building IN () lists, which would be empty.
    if (named.empty()) return named;
    // Schemas and tables are gathered apart, so the query may return pairs that were never named
    // together. The loop below keeps only rows that match a named pair.
    std::set<std::string> schemas;
    std::set<std::string> tables;
    for (const TriggerTable& use : named) {
        schemas.insert(use.schema);
        tables.insert(use.table);
    }
    const bool noEscapes = connection.NoBackslashEscapes();
    mysql::TMyQuery present(
        connection, {"SELECT table_schema AS s, table_name AS t, @@lower_case_table_names AS folded",
                     "FROM information_schema.tables", "WHERE table_type IN ('BASE TABLE','SYSTEM VERSIONED','VIEW')",
                     "  AND table_schema IN (" + quotedList(schemas, noEscapes) + ")",
                     "  AND table_name IN (" + quotedList(tables, noEscapes) + ")"});
    present.Open();
    std::vector<TriggerTable> kept;
    for (; !present.Eof(); present.Next()) {
        const std::string schema = present.FieldByName("s").AsString();
        const std::string name = present.FieldByName("t").AsString();
        // A nonzero @@lower_case_table_names means names compare without case. A body naming
        // Tarifi is then kept as the server's tarifi.
        const bool folded = present.FieldByName("folded").AsString() != "0";
        const auto same = [folded](const std::string& a, const std::string& b) {
            return folded ? rtl::equalsIgnoringCase(a, b) : a == b;
        };
        bool written = false;
        bool found = false;
        // Every named spelling that matches this row is merged into one entry, written if any of
        // them is written.
        for (const TriggerTable& use : named) {
            if (same(use.schema, schema) && same(use.table, name)) {
                found = true;
                written = written || use.written;
            }
        }
        if (found) kept.push_back({schema, name, written});
    }
    return kept;
}

}  // namespace

std::vector<TriggerTable> triggerTables(mysql::TMyConnection& connection, const std::string& database,
                                        const std::string& table) {
    std::vector<TriggerTable> tables = existing(connection, namedByTriggers(connection, database, table));
    // The trigger's own table is removed after the names take the server's spelling, compared
    // exactly with database and table as given.
    std::erase_if(tables, [&](const TriggerTable& use) { return use.schema == database && use.table == table; });
    // Sorted by schema, then table, so the list comes out in one order whatever order the triggers
    // name them in.
    std::sort(tables.begin(), tables.end(), [](const TriggerTable& a, const TriggerTable& b) {
        return std::tie(a.schema, a.table) < std::tie(b.schema, b.table);
    });
    return tables;
}

// Each name is quoted with quoteIdentifier and followed by its mode: a written table gets WRITE,
// any other gets READ, joined with ", ".
std::string lockList(const std::vector<TriggerTable>& tables) {
    std::string list;
    for (const TriggerTable& use : tables) {
        list.append(list.empty() ? "" : ", ")
            .append(mysql::quoteIdentifier(use.schema) + "." + mysql::quoteIdentifier(use.table))
            .append(use.written ? " WRITE" : " READ");
    }
    return list;
}

std::string heldText(const std::vector<TriggerTable>& tables) {
    std::string text;
    for (const TriggerTable& use : tables) {
        text.append(text.empty() ? "" : ", ")
            .append(use.schema + "." + use.table + (use.written ? " (written)" : " (read)"));
    }
    return text;
}

}  // namespace live
