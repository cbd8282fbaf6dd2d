/*
 * Decides whether a MyISAM or Aria table is damaged. checkTable reads the engine from
 * information_schema and runs CHECK TABLE ... MEDIUM only for those two engines. Each result row
 * whose Msg_type is "error" marks the table damaged and adds its Msg_text, with blanks squeezed,
 * to the findings. damagedTableError and repairAdvice only compose the messages and the REPAIR
 * TABLE advice built around that result.
 */
#include "live/table_check.h"

#include "live/lock_wait.h"
#include "mysql/literal.h"
#include "rtl/ascii_case.h"

namespace live {
namespace {

// A column past the row's end, or an empty cell, gives "", so callers compare text without
// checking first.
std::string cell(const mysql::Row& row, std::size_t column) {
    return column < row.size() && row[column] ? *row[column] : std::string();
}

// "Found      30000 key parts" as one line of the findings.
std::string squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        // Drops a blank at the start or after a blank, and turns tabs and line ends into spaces,
        // so "Found \t 30000" becomes "Found 30000".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Only these engines are checked; checkTable reports any other engine as undamaged.
bool checkedEngine(const std::string& engine) {
    return rtl::equalsIgnoringCase(engine, "MyISAM") || rtl::equalsIgnoringCase(engine, "Aria");
}

}  // namespace

TableHealth checkTable(mysql::TMyConnection& connection, const std::string& database, const std::string& table) {
    const mysql::QueryResult engine = connection.Execute(
        "SELECT ENGINE FROM information_schema.TABLES WHERE TABLE_SCHEMA=" + mysql::quoteString(database, true) +
        " AND TABLE_NAME=" + mysql::quoteString(table, true));
    // No row, meaning the table is missing, or an unchecked engine gives the default health: not
    // damaged, no findings.
    if (engine.rows.empty() || !checkedEngine(cell(engine.rows.front(), 0))) return {};
    const std::string name = mysql::quoteIdentifier(database) + "." + mysql::quoteIdentifier(table);
    mysql::QueryResult result;
    // CHECK TABLE goes through retryLockWaits, described by the table's name; result keeps what
    // the lambda last assigned.
    retryLockWaits(connection, "the table " + database + "." + table,
                   [&] { result = connection.Execute("CHECK TABLE " + name + " MEDIUM"); });
    // Table, Op, Msg_type, Msg_text; a damaged table gives rows of type "error",
    // the last one "Corrupt".
    TableHealth health;
    for (const mysql::Row& row : result.rows) {
        // Status and warning rows are skipped. Two error rows "a" and "b" give the findings "a;
        // b".
        if (!rtl::equalsIgnoringCase(cell(row, 2), "error")) continue;
        health.damaged = true;
        health.findings += (health.findings.empty() ? "" : "; ") + squeezed(cell(row, 3));
    }
    return health;
}

std::string repairAdvice(const std::string& qualifiedTable) {
    const std::string many = " (for many databases: mariadb-check --auto-repair --all-databases)";
    // With no table named, the advice points at the table the error names.
    if (qualifiedTable.empty()) {
        return "the damaged table the error names: as an administrator, REPAIR TABLE on it in the mariadb client" +
               many;
    }
    return "the damaged table " + qualifiedTable + ": as an administrator, in the mariadb client, REPAIR TABLE " +
           qualifiedTable + many;
}

EAdvisedError damagedTableError(const std::string& database, const std::string& table, const std::string& findings,
                                const std::string& job) {
    // The name is left unquoted in the message, as the administrator would type it into REPAIR
    // TABLE.
    const std::string name = database + "." + table;
    return fixFirst("The table " + name + " is damaged (CHECK TABLE " + name + " MEDIUM: " + findings +
                        "): an " + job + " that stopped before its end is not finished over it, and nothing was "
                        "changed. As an administrator, in the mariadb client: REPAIR TABLE " + name +
                        "; (for many databases: mariadb-check --auto-repair --all-databases) -- then start the " +
                        job + " again",
                    repairAdvice(name));
}

}  // namespace live
