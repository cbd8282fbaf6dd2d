#pragma once
// A table's row identity read from the server before any row is written back, so a
// dry run can say how the write-back would find each row of it.
#include <string>
#include <vector>

#include "mysql/connection.h"
#include "mysql/identity_plan.h"

namespace mysql {

// Reads the table's columns as SELECT * gives them, its keys (IndexOf) and the
// character sets of its text columns. `added`: columns (name and type) an ALTER
// will give the table before any row of it is written back.
TableIdentity readTableIdentity(TMyConnection& connection, const std::string& schema, const std::string& table,
                                const std::vector<ColumnDefinition>& added = {});

}  // namespace mysql
