#pragma once
// The fixed definition of the tariff update window: its properties, its controls,
// and the SQL text of every database component. All text is Windows-1251.
#include <string>
#include <vector>

#include "live/kept_copy.h"
#include "live/trigger_tables.h"
#include "ui/definitions.h"

namespace tariffupdate {

using SqlLines = std::vector<std::string>;

extern const ui::FormDef kForm1;
extern const ui::LabelDef kLabel1;
extern const ui::ProgressBarDef kBar;
// Where the bar stands once a run has begun, until the merge counts its codes.
inline constexpr int kBarStarted = 10;
extern const ui::ButtonDef kButton2;
extern const ui::ButtonDef kButton1;

// The connection's database when the window is created.
extern const char* const kPrimaryDatabase;
extern const char* const kSecondaryDatabase;

// Queries.
extern const SqlLines kLockSql;       // takes the lock that lets one update run at a time
extern const SqlLines kQBaza1Sql;     // is there a database baza1
extern const SqlLines kS1Sql;         // does baza.tarifi have y2020
extern const SqlLines kS2Sql;         // does baza1.tarifi have y2020
extern const SqlLines kT1Sql;         // the columns of a table tarifa2020 in baza
extern const SqlLines kT2Sql;         // the columns of a table tarifa2020 in baza1
extern const SqlLines kOpis1Sql;      // the character set of baza.tarifi.opis
extern const SqlLines kOpis2Sql;      // the character set of baza1.tarifi.opis
extern const SqlLines kDopolnaSql;    // every staged row
extern const SqlLines kDopolna1Sql;   // the rows of tarifi with one code
extern const SqlLines kCountTarifiSql;  // how many rows tarifi holds
extern const SqlLines kTransactionalSql;  // whether the engine of tarifi keeps transactions (YES, NO)

// Statements.
extern const SqlLines kCreateTarifiSql;  // creates the staging table tarifa2020
extern const SqlLines kEmptyTarifiSql;   // empties tarifa2020 before it is filled
extern const SqlLines kC1Sql;            // adds y2020, cs2019 and em2019 to tarifi
extern const SqlLines kC2Sql;            // keeps the 2019 rate and unit of the 2019 codes in cs2019, em2019
extern const SqlLines kCSql;             // inserts one code of the 2020 list into tarifi
extern const SqlLines kDropSql;          // drops tarifa2020
// Where tarifi keeps transactions, the merge's writes are committed in groups:
// autocommit off for the merge (never START TRANSACTION, which would free table
// locks), a COMMIT after each group, autocommit on again once all is committed.
extern const SqlLines kAutocommitOffSql;
extern const SqlLines kCommitSql;
extern const SqlLines kAutocommitOnSql;
extern const SqlLines kLockTablesSql;    // keeps every other connection off tarifi and tarifa2020
extern const SqlLines kUnlockTablesSql;  // lets them in again
// A MyISAM hold's end: tarifi's index and "closed" state on disk before the hold's
// mark; where the account holds RELOAD, which FLUSH needs.
extern const SqlLines kFlushTarifiSql;
extern const SqlLines kReloadPrivilegeSql;
// A MyISAM hold's end: tarifi's index and "closed" state on disk before the hold's
// mark; where the account holds RELOAD, which FLUSH needs.
extern const SqlLines kFlushTarifiSql;
extern const SqlLines kReloadPrivilegeSql;
// kLockTablesSql, holding also the run record (each hold marks its progress there)
// and the tables the triggers on tarifi write or read.
SqlLines lockTablesSql(const std::string& database, const std::vector<live::TriggerTable>& triggerTables);

// The server-side lock held from login to the end of the program, and what a start
// that finds it taken says.
extern const char* const kRunLockName;
extern const std::string kRunLockTakenMessage;

// On a Galera node: the tables named tarifi that the run would change (those without
// y2020, or beside a staging table left over), with their engines.
extern const SqlLines kChangedTablesSql;
// The lock of the update that every node of a Galera cluster sees: a row in this
// database, and what a start that finds it held says first.
extern const char* const kClusterLockDatabase;
extern const char* const kClusterLockTakenText;

// What a start says when tarifa2020 is some other table than the staging table.
std::string foreignStagingMessage(const std::string& database);

// Whether the database has a table tarifi (one row when it has).
SqlLines tarifiPresenceSql(const std::string& database);

// What a start says when the database has no table tarifi; stagingRemoved: a
// staging table an earlier start left there was dropped.
std::string missingTarifiMessage(const std::string& database, bool stagingRemoved);

// How many codes of the built-in list have a row with y2020 = 1 in the database's
// tarifi (n); the database is up to date when that is every code of the list.
SqlLines mergedCodesSql(const std::string& database);

// How the server would store the description of a new code in a column of the
// given character set: the bytes it would store and, read back as Windows-1251, the
// characters they stand for (both as HEX), and the connection's character set.
SqlLines descriptionProbeSql(const std::string& columnCharset);

// Switches the connection's character set (client, results and connection).
SqlLines setNamesSql(const std::string& charset);

// What a start says when that description would not reach tarifi.opis as the
// application reads it. `declared`: the settings named the connection's character
// set; else the program chose it.
std::string garbledDescriptionMessage(const std::string& database, const std::string& columnCharset,
                                      const std::string& connectionCharset, bool declared,
                                      const std::string& charsetThatWorks);

// The copy of tarifi kept before the update: its name, how its comment marks it
// as ours, and what a start says when a table under the copy's name is not ours.
extern const char* const kCopyTable;
extern const live::CopyMarks kCopyMarks;
std::string foreignCopyMessage(const std::string& database);

// The run record of the update in each database (mysql/run_record.h): its table
// and that table's comment.
extern const char* const kRunRecordTable;
extern const char* const kRunRecordComment;

// What a start says where tarifi has the 2020 columns and unmerged codes and neither
// a run record nor a staging table tells an update stopped mid-way from a finished
// one the application changed since: what to run for either.
std::string unrecordedUpdateMessage(const std::string& database);
// --undo where tarifi has the update and no copy was kept before it
std::string noCopyToUndoMessage(const std::string& database);

// The undo: the primary key columns of tarifi (column_name, in order); the lock it
// holds while it reads and writes rows (tarifi, its copy to read, and the tables the
// triggers on tarifi use); the ALTER that drops the 2020 columns.
SqlLines primaryKeySql(const std::string& database);
extern const SqlLines kBinaryNamesSql;  // the connection passes text as bytes, unconverted
SqlLines undoLockSql(const std::string& database, const std::vector<live::TriggerTable>& triggerTables);
// counter: the copy's auto-increment counter, which the server raises past the
// highest id in tarifi; new codes of a later update get the ids they got the first time.
SqlLines dropColumnsSql(const std::string& database, const std::string& counter);
SqlLines copyCounterSql(const std::string& database);  // auto_increment
// Every row of a table, every column.
SqlLines allRowsSql(const std::string& database, const std::string& table);
// The undo: what tarifi's columns leave to the server (default, ON UPDATE, generated)
SqlLines undoColumnsSql(const std::string& database);
// The undo: the foreign keys of other tables (or tarifi itself) that refer to tarifi, a row a column
SqlLines referencesSql(const std::string& database);
// The undo: the values of tarifi's columns that a foreign key's rows refer to
SqlLines referringValuesSql(const std::string& schema, const std::string& table, const std::vector<std::string>& columns);
// The rows with y2020 = 1: their codes and rates.
SqlLines updatedRatesSql(const std::string& database);

// The columns c1 adds.
extern const std::vector<std::string> kAddedColumns;

// What the description of a new code says: "тарифа 2020".
extern const char* const kNewCodeDescription;

}  // namespace tariffupdate
