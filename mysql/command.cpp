/*
 * Runs one parameterised statement. The constructor joins the lines and finds the parameter names
 * once; each Execute binds the current values into the text, sends it and keeps both row counts.
 */
#include "mysql/command.h"

#include "mysql/row_write_back.h"
#include "mysql/sql_text.h"

namespace mysql {

TMyCommand::TMyCommand(TMyConnection& connection, std::vector<std::string> sqlLines)
    : connection_(connection), sql_(joinSqlLines(sqlLines)), params_(parameterNamesIn(sql_)) {}

void TMyCommand::Execute() {
    const QueryResult result = connection_.Execute(BoundSQL());
    rowsAffected_ = result.affectedRows;
    rowsMatched_ = matchedRows(result);
}

std::string TMyCommand::BoundSQL() {
    connection_.Open();
    return bindParameters(sql_, params_, connection_.NoBackslashEscapes());
}

}  // namespace mysql
