#include "mysql/command.h"

#include "mysql/row_write_back.h"
#include "mysql/sql_text.h"

namespace mysql {

TMyCommand::TMyCommand(TMyConnection& connection, std::vector<std::string> sqlLines)
    : connection_(connection), sql_(joinSqlLines(sqlLines)), params_(parameterNamesIn(sql_)) {}

void TMyCommand::Execute() {
    // Open first: how values are quoted depends on the server's escape mode.
    connection_.Open();
    const std::string text = bindParameters(sql_, params_, connection_.NoBackslashEscapes());
    const QueryResult result = connection_.Execute(text);
    rowsAffected_ = result.affectedRows;
    rowsMatched_ = matchedRows(result);
    lastInsertId_ = result.lastInsertId;
}

}  // namespace mysql
