#pragma once
// Result-column definitions as the server describes them, for tests without a server.
#include <string>

#include "mysql/net/session.h"

namespace mysql_test {

inline mysql::ColumnDefinition column(std::string name, mysql::FieldType type, std::uint16_t flags = 0,
                                      std::string table = "tarifi", std::string schema = "baza") {
    mysql::ColumnDefinition c;
    c.schema = std::move(schema);
    c.table = c.orgTable = std::move(table);
    c.name = c.orgName = std::move(name);
    c.type = type;
    c.flags = flags;
    return c;
}

}  // namespace mysql_test
