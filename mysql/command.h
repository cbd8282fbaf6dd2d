#pragma once
// The statement component: an SQL text of one or more lines, executed on a connection.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mysql/connection.h"
#include "mysql/params.h"

namespace mysql {

class TMyCommand {
public:
    TMyCommand(TMyConnection& connection, std::vector<std::string> sqlLines);

    TParams& Params() { return params_; }
    TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }

    // Binds the parameters and sends the text once; a server error throws EMyError.
    // The statement can be executed again after an error.
    void Execute();
    // The text Execute would send with the current parameters (opens the connection:
    // how values are quoted depends on the server's escape mode).
    std::string BoundSQL();
    std::uint64_t RowsAffected() const { return rowsAffected_; }  // matched rows for UPDATE
    std::uint64_t RowsMatched() const { return rowsMatched_; }    // from the OK info, else RowsAffected
    // The lines joined with CR LF, trailing blanks and line breaks removed.
    std::string SQL() const { return sql_; }

private:
    TMyConnection& connection_;
    std::string sql_;
    TParams params_;
    std::uint64_t rowsAffected_ = 0;
    std::uint64_t rowsMatched_ = 0;
};

}  // namespace mysql
