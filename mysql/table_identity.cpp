/*
 * Describes how rows of a table can be identified. It reads the table's column metadata through an
 * empty SELECT, appends the columns a coming ALTER will add, and passes them with the table's
 * index to planIdentity. Only when the plan names lossy columns does it make a second query, to
 * information_schema, for their character sets.
 */
#include "mysql/table_identity.h"

#include "mysql/literal.h"
#include "rtl/ascii_case.h"

namespace mysql {

TableIdentity readTableIdentity(TMyConnection& connection, const std::string& schema, const std::string& table,
                                const std::vector<ColumnDefinition>& added) {
    // LIMIT 0 returns the column metadata without fetching any row.
    QueryResult columns =
        connection.Execute("SELECT * FROM " + quoteIdentifier(schema) + "." + quoteIdentifier(table) + " LIMIT 0");
    // Taken by value, so labelling each added column with this schema and table leaves the
    // caller's vector unchanged.
    for (ColumnDefinition column : added) {
        column.schema = schema;
        column.table = column.orgTable = table;
        columns.columns.push_back(std::move(column));
    }
    const TableIndex& index = connection.IndexOf(schema, table);
    TableIdentity identity{planIdentity(columns.columns, {schema, table}, index), index.readIn, {}};
    // Nothing lossy means the character-set query is skipped.
    if (identity.plan.lossy.empty()) return identity;
    // quoteString escapes according to the session's NO_BACKSLASH_ESCAPES mode.
    const bool noBackslashEscapes = connection.NoBackslashEscapes();
    const QueryResult charsets = connection.Execute(
        "SELECT column_name, character_set_name FROM information_schema.columns WHERE table_schema=" +
        quoteString(schema, noBackslashEscapes) + " AND table_name=" + quoteString(table, noBackslashEscapes) +
        " ORDER BY ordinal_position");
    for (const std::string& column : identity.plan.lossy) {
        for (const Row& row : charsets.rows) {
            // Rows with a NULL name or character set are skipped, and names are matched ignoring
            // case.
            if (row.size() == 2 && row[0] && row[1] && rtl::equalsIgnoringCase(*row[0], column)) {
                identity.lossyCharsets.emplace_back(column, *row[1]);
            }
        }
    }
    return identity;
}

}  // namespace mysql
