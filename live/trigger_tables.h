#pragma once
// The tables a table's triggers write or read, as a statement that locks the table
// must hold beside it: MariaDB locks them itself, but a trigger whose table another
// connection opened since then refuses to write it (error 1442, "already used by
// statement which invoked this stored function/trigger"); named in the
// LOCK TABLES, they are written as they should be.
#include <string>
#include <vector>

#include "mysql/connection.h"

namespace live {

struct TriggerTable {
    std::string schema;
    std::string table;
    bool written = false;  // WRITE in the lock; else READ
    bool operator==(const TriggerTable&) const = default;
};

// The base tables and views that the triggers on database.table name (live/trigger_body.h),
// sorted by schema and name; the table itself is left out, and so are names the
// server has no table or view for.
std::vector<TriggerTable> triggerTables(mysql::TMyConnection& connection, const std::string& database,
                                        const std::string& table);

// "`schema`.`table` WRITE, ..." for a LOCK TABLES (empty for none), names quoted.
std::string lockList(const std::vector<TriggerTable>& tables);

// "schema.audit (written), schema.users (read)", as a summary names them.
std::string heldText(const std::vector<TriggerTable>& tables);

}  // namespace live
