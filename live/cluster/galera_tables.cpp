/*
 * Lists the tables that a query names whose engine is not InnoDB, and words the refusal and its
 * advice for them. Both texts carry the ALTER TABLE statements that convert the tables, built by
 * one helper so that message and advice match. A table counts as InnoDB only when its engine
 * column is non-NULL and equals InnoDB in any letter case.
 */
#include "live/cluster/galera_tables.h"

#include "mysql/literal.h"
#include "mysql/query.h"
#include "rtl/ascii_case.h"

namespace live::cluster {
namespace {

// One statement per table, joined by "; " with none before the first or after the last: two tables
// give two ALTER statements separated by a single "; ", and an empty list gives an empty string.
std::string conversions(const std::vector<TableEngine>& tables) {
    std::string text;
    for (const TableEngine& table : tables) {
        text += (text.empty() ? "" : "; ") + std::string("ALTER TABLE ") + mysql::quoteIdentifier(table.database) + "." +
                mysql::quoteIdentifier(table.table) + " ENGINE=InnoDB";
    }
    return text;
}

}  // namespace

std::vector<TableEngine> tablesNotInnodb(mysql::TMyConnection& connection, const std::vector<std::string>& query) {
    mysql::TMyQuery tables(connection, query);
    tables.Open();
    std::vector<TableEngine> found;
    for (; !tables.Eof(); tables.Next()) {
        mysql::TField& engine = tables.FieldByName("engine");
        // A NULL engine is not skipped: it is reported as "no engine". The comparison ignores
        // case, so "innodb" counts as InnoDB.
        if (!engine.IsNull() && rtl::equalsIgnoringCase(engine.AsString(), "InnoDB")) continue;
        found.push_back({tables.FieldByName("db").AsString(), tables.FieldByName("tbl").AsString(),
                         engine.IsNull() ? std::string("no engine") : engine.AsString()});
    }
    return found;
}

std::string notInnodbAdvice(const std::vector<TableEngine>& tables) {
    return "the tables are not InnoDB, which Galera needs: convert them (" + conversions(tables) +
           ", on one node once every node holds the same rows)";
}

std::string notInnodbMessage(const std::vector<TableEngine>& tables) {
    std::string names;
    // Each table reads as database.table followed by its engine in parentheses, with ", " between
    // tables.
    for (const TableEngine& table : tables) {
        names += (names.empty() ? "" : ", ") + table.database + "." + table.table + " (" + table.engine + ")";
    }
    return "This server is a node of a Galera cluster, which replicates the rows of InnoDB tables only; the run "
           "would change tables that are not InnoDB: " + names + ". Nothing was changed. Convert them on one node (" +
           conversions(tables) + "); Galera runs that on every node, each converting its own copy, so first make "
           "sure that every node holds the same rows (safest: convert before the other nodes join, so that they "
           "copy the tables by a full state transfer)";
}

}  // namespace live::cluster
