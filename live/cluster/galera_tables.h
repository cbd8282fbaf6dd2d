#pragma once
// Galera replicates the rows of InnoDB tables only: a run that changes a MyISAM
// table on one node leaves the other nodes with the new columns (DDL reaches every
// node) and the old rows. Such tables stop the run before its first change.
#include <string>
#include <vector>

#include "mysql/connection.h"

namespace live::cluster {

struct TableEngine {
    std::string database;
    std::string table;
    std::string engine;
};

// The tables the query lists (columns db, tbl, engine) whose engine is not InnoDB.
std::vector<TableEngine> tablesNotInnodb(mysql::TMyConnection& connection, const std::vector<std::string>& query);

// Names each table and the conversion to make, and how to make it safely.
std::string notInnodbMessage(const std::vector<TableEngine>& tables);
// What to fix after that refusal.
std::string notInnodbAdvice(const std::vector<TableEngine>& tables);

}  // namespace live::cluster
