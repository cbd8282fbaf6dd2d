#pragma once
// The statements the two programs send, as the server receives them (lines joined
// with CR LF): the tests' own copy, written apart from the programs' constants, so
// that a changed byte in a program's text fails a test instead of passing with it.
#include <cstddef>
#include <string>
#include <vector>

namespace statement_texts {

// What both programs ask first, before any change: whether the server is a
// replica or a Galera node.
inline const std::string kServerVariables =
    "SHOW GLOBAL VARIABLES WHERE Variable_name IN ('read_only', 'wsrep_on', 'wsrep_node_name', 'version')";
inline const std::string kReplicationSources = "SHOW ALL SLAVES STATUS";

// What both programs read before a database's first change: the packet limit, the
// account and its role, whether anything is granted to everyone, and the privileges
// the account holds on the database.
inline const std::string kRunNeedsFacts =
    "SELECT @@max_allowed_packet AS packet, CURRENT_USER() AS account,\r\n  IFNULL(CURRENT_ROLE(), '') AS role";
inline const std::string kPublicGrants = "SHOW GRANTS FOR PUBLIC";
inline std::string heldPrivileges(const std::string& database) {
    const std::string name = "'" + database + "'";
    return "SELECT PRIVILEGE_TYPE AS p FROM information_schema.USER_PRIVILEGES\r\n"
           "UNION SELECT PRIVILEGE_TYPE FROM information_schema.SCHEMA_PRIVILEGES\r\n"
           "  WHERE " + name + " LIKE TABLE_SCHEMA ESCAPE CHAR(92)\r\n"
           "UNION SELECT PRIVILEGE_TYPE FROM information_schema.TABLE_PRIVILEGES WHERE TABLE_SCHEMA = " + name +
           "\r\nUNION SELECT PRIVILEGE_TYPE FROM information_schema.COLUMN_PRIVILEGES WHERE TABLE_SCHEMA = " + name;
}

// The triggers on a table, read before a program locks it.
inline std::string triggersOf(const std::string& database, const std::string& table) {
    return "SELECT ACTION_STATEMENT AS body FROM information_schema.TRIGGERS\r\n"
           "WHERE EVENT_OBJECT_SCHEMA='" + database + "' AND EVENT_OBJECT_TABLE='" + table + "'";
}

namespace tariffupdate {

// One update at a time on a server: the lock the program takes first.
inline const std::string kLockName = "tariffupdate of baza.tarifi and baza1.tarifi";
inline const std::string kLock = "SELECT GET_LOCK('" + kLockName + "', 0) AS taken";
// Right after the lock: no wait for a table or row lock longer than a few seconds.
inline const std::string kLockWaitLimits = "SET SESSION lock_wait_timeout=3, innodb_lock_wait_timeout=3";

inline const std::string kSecondaryCheck = "SELECT *\r\nFROM information_schema.schemata\r\nWHERE schema_name='baza1'";
inline const std::string kUpdatedCheck =
    "SELECT *\r\nFROM information_schema.columns\r\n"
    "WHERE table_schema='baza' AND table_name='tarifi' AND column_name='y2020'";
inline const std::string kStagingCheck =
    "SELECT t.table_type AS table_type, c.column_name AS column_name, c.data_type AS data_type\r\n"
    "FROM information_schema.tables t\r\n"
    "LEFT JOIN information_schema.columns c ON c.table_schema=t.table_schema AND c.table_name=t.table_name\r\n"
    "WHERE t.table_schema='baza' AND t.table_name='tarifa2020'\r\n"
    "ORDER BY c.ordinal_position";
// What is under the name of the copy of tarifi kept before the update, and whether
// tarifi is there to be copied.
inline const std::string kCopyCheck =
    "SELECT table_name, table_type, table_comment FROM information_schema.tables\r\n"
    "WHERE table_schema='baza' AND table_name IN ('tarifi', 'tarifi_before_2020')";
// How the description of new codes would reach tarifi.opis, before the first change.
// Whether baza has a table tarifi, read before anything is made there.
inline const std::string kTarifiCheck =
    "SELECT table_name\r\n"
    "FROM information_schema.tables\r\n"
    "WHERE table_schema='baza' AND table_name='tarifi'";
inline const std::string kDescriptionCharset =
    "SELECT c.character_set_name AS charset, s.maxlen AS maxlen\r\n"
    "FROM information_schema.columns c\r\n"
    "LEFT JOIN information_schema.character_sets s ON s.character_set_name=c.character_set_name\r\n"
    "WHERE c.table_schema='baza' AND c.table_name='tarifi' AND c.column_name='opis'";
inline const std::string kDescriptionRoundTrip =
    "SELECT @@character_set_client AS client,\r\n"
    "  HEX(CONVERT(t.d USING cp1251)) AS stored,\r\n"
    "  HEX(CONVERT(CONVERT(t.d USING cp1251) USING cp1251)) AS read_back\r\n"
    "FROM (SELECT '\xF2\xE0\xF0\xE8\xF4\xE0 2020' AS d) t";
// The blank at the end of the last line is gone.
inline const std::string kCreateStaging =
    "CREATE TABLE `tarifa2020` (\r\n"
    "  `tarifa` varchar(10) default NULL,\r\n"
    "  `em` varchar(3) default NULL,\r\n"
    "  `cs` decimal(5,2) NOT NULL default '0.00',\r\n"
    "  `ddv` tinyint(2) unsigned default '18'\r\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=cp1251";
inline const std::string kEmptyStaging = "TRUNCATE TABLE tarifa2020";
// The copy of tarifi, made before the update's first change to it: its comment marks
// it as the program's while its rows are copied, then as complete, with tarifi's
// auto-increment counter (the caller adds it).
inline const std::string kCreateCopy = "CREATE TABLE `baza`.`tarifi_before_2020` LIKE `baza`.`tarifi`";
inline const std::string kReadTarifiOptions =
    "SELECT table_comment, auto_increment FROM information_schema.tables\r\n"
    "WHERE table_schema='baza' AND table_name='tarifi'";
inline const std::string kMarkCopying =
    "ALTER TABLE `baza`.`tarifi_before_2020` COMMENT='[tariffupdate: tarifi before the 2020 update, being copied] '";
// The rows go in pieces along tarifi's primary key: the column the pieces follow,
// whether InnoDB may read without locks, the last key of the first piece (none: the
// table fits in one), and the piece, read committed.
inline const std::string kCopyPieceColumn =
    "SELECT s.column_name AS name, c.is_nullable AS nullable FROM information_schema.statistics s\r\n"
    "JOIN information_schema.columns c ON c.table_schema=s.table_schema AND c.table_name=s.table_name AND "
    "c.column_name=s.column_name\r\n"
    "WHERE s.table_schema='baza' AND s.table_name='tarifi' AND s.seq_in_index=1\r\n"
    "ORDER BY s.index_name='PRIMARY' DESC, s.non_unique, s.index_name LIMIT 1";
inline const std::string kCopyLogging = "SELECT @@log_bin AS log_bin, @@binlog_format AS format";
inline const std::string kCopyFirstBound =
    "SELECT `id` AS bound FROM `baza`.`tarifi` WHERE `id` IS NOT NULL ORDER BY `id` LIMIT 1 OFFSET 9999";
inline const std::string kReadCommitted = "SET TRANSACTION ISOLATION LEVEL READ COMMITTED";
// The copy names the columns it takes: every one of tarifi but a generated one.
inline const std::string kCopyColumns =
    "SELECT column_name AS name FROM information_schema.columns WHERE table_schema='baza' AND table_name='tarifi' "
    "AND NOT (extra LIKE '%VIRTUAL GENERATED%' OR extra LIKE '%STORED GENERATED%' OR extra IN ('VIRTUAL', "
    "'PERSISTENT')) ORDER BY ordinal_position";
inline const std::string kTarifiColumns =
    "`id`, `tarifa`, `tar1`, `tar2`, `tar3`, `tar4`, `opis`, `stapka`, `em`, `ddv`, `y2006`, `y2007`, `y2008`, "
    "`y2009`, `y2010`, `y2011`, `y2012`, `y2013`, `y2014`, `y2015`, `y2016`, `y2017`, `y2018`, `y2019`, `vaziod`, "
    "`vazido`";
inline const std::string kFillCopy = "INSERT INTO `baza`.`tarifi_before_2020` (" + kTarifiColumns + ") SELECT " +
                                     kTarifiColumns + " FROM `baza`.`tarifi` WHERE `id` IS NOT NULL ORDER BY `id`";
inline const std::string kMarkComplete =
    "ALTER TABLE `baza`.`tarifi_before_2020` COMMENT='[tariffupdate: tarifi before the 2020 update] '";
inline const std::string kExtendTarifi =
    "ALTER TABLE `tarifi`\r\n"
    "  ADD COLUMN `y2020` int(1) NOT NULL default '0',\r\n"
    "  ADD COLUMN `cs2019` decimal(5,2) NOT NULL default '0.00',\r\n"
    "  ADD COLUMN `em2019` char(3) NOT NULL default ''";
// Each hold of the merge: its 2019 copy (kCopy2019 and a range of codes) and the
// merge of its codes of the list: 50 in the first, then as many as keep a hold
// short, up to 200.
// Each hold's lock names the run record of its own database after these two.
inline const std::string kLockTablesStart = "LOCK TABLES tarifi WRITE, tarifa2020 WRITE, ";
inline const std::string kLockTables =
    "LOCK TABLES tarifi WRITE, tarifa2020 WRITE, `baza`.`tariffupdate_runs` WRITE";
inline const std::string kUnlockTables = "UNLOCK TABLES";
// Before the first hold: whether the account may flush tarifi at each MyISAM hold's end.
inline const std::string kReloadPrivilege =
    "SELECT COUNT(*) AS n FROM information_schema.user_privileges\r\n"
    "WHERE privilege_type='RELOAD' AND grantee=CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''',\r\n"
    "  SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')";
inline const std::string kCopy2019 =
    "UPDATE tarifi\r\nSET cs2019=IFNULL(stapka,0), em2019=IFNULL(em,'')\r\nwhere y2019=1 and y2020=0";
// The 9,835 codes of the list go in 50 holds at least.
inline constexpr std::size_t kLeastHoldsPerUpdate = 50;
// The list's 51st code, the second hold's first.
inline const std::string kSecondHoldFirstCode = "0201410090";
// For the summary: the rows the merge's lookups do not find are not in the list.
inline const std::string kCountTarifi = "select count(*) as n from tarifi";
inline const std::string kReadStaged = "select *\r\nfrom tarifa2020";
// Before the merge: whether tarifi keeps transactions, and its keys for the write-backs.
inline const std::string kReadTransactional =
    "select e.TRANSACTIONS as transactions\r\n"
    "from information_schema.TABLES t join information_schema.ENGINES e on e.ENGINE = t.ENGINE\r\n"
    "where t.TABLE_SCHEMA = database() and t.TABLE_NAME = 'tarifi'";
inline const std::string kReadKeys = "SHOW INDEX FROM `tarifi` FROM `baza`";
// With the keys, the text columns in another character set than rows are read in.
inline const std::string kReadCharsets =
    "SELECT column_name, character_set_name, @@character_set_results FROM information_schema.columns WHERE "
    "table_schema='baza' AND table_name='tarifi' AND character_set_name IS NOT NULL";
// Each lookup of the merge, up to the code it looks for.
inline const std::string kLookupStart = "select *\r\nfrom tarifi\r\nwhere tarifa='";
// The same lookup as a server-side prepared statement, its code the parameter: the
// log shows each execution as the text above with the code written in.
inline const std::string kLookupPrepared = "select *\r\nfrom tarifi\r\nwhere tarifa=?";
inline const std::string kDropStaging = "drop table if exists tarifa2020";
// The run record: read in the checks; made where missing (InnoDB where the server has
// it) and written before the first change, the run's token after the start given
// here; marked finished at the end.
inline const std::string kRunRecordCheck =
    "SELECT table_name FROM information_schema.tables WHERE table_schema='baza' AND table_name='tariffupdate_runs'";
inline const std::string kInnodbCheck =
    "SELECT support FROM information_schema.engines WHERE engine='InnoDB' AND support IN ('YES', 'DEFAULT')";
inline const std::string kCreateRunRecord =
    "CREATE TABLE IF NOT EXISTS `baza`.`tariffupdate_runs` (\r\n"
    "  `id` int NOT NULL AUTO_INCREMENT PRIMARY KEY,\r\n"
    "  `run` varchar(40) NOT NULL,\r\n"
    "  `started` datetime NOT NULL,\r\n"
    "  `ended` datetime NULL,\r\n"
    "  `state` varchar(12) NOT NULL,\r\n"
    "  `done_before` varchar(64) NULL\r\n"
    ") ENGINE=InnoDB COMMENT='tariffupdate: the 2020 updates of tarifi, finished or not, and their undos'";
inline const std::string kRecordRunStart = "INSERT INTO `baza`.`tariffupdate_runs` (run, started, state) VALUES ('";
inline const std::string kReadRunRecordStart =
    "SELECT id, run, started, ended, state FROM `baza`.`tariffupdate_runs` WHERE run='";
inline const std::string kRecordFinishedStart =
    "UPDATE `baza`.`tariffupdate_runs` SET state='finished', ended=NOW() WHERE id=";

}  // namespace tariffupdate

namespace alter {

// One alteration at a time: the first thing the gbaza connection sends.
inline const std::string kLockName = "alter of gbaza.korisnik, gbaza.profakturi and gbaza.sbroj";
inline const std::string kLock = "SELECT GET_LOCK('" + kLockName + "', 0) AS taken";
inline const std::string kLockWaitLimits = tariffupdate::kLockWaitLimits;

// The four alterations, in the order they go out.
inline const std::vector<std::string> kAlterations{
    "ALTER TABLE `gbaza`.`korisnik`\r\n"
    "  CHANGE COLUMN `odobrenie` `odobrenie` varchar(30) CHARACTER SET 'cp1251' NOT NULL;",
    "ALTER TABLE `gbaza`.`korisnik`\r\n"
    "  CHANGE COLUMN `brgar` `brgar` varchar(30) CHARACTER SET 'cp1251' NOT NULL;",
    "ALTER TABLE `gbaza`.`profakturi`\r\n"
    "  CHANGE COLUMN `rbroj` `rbroj` varchar(30) NULL;",
    "ALTER TABLE `gbaza`.`sbroj`\r\n"
    "  CHANGE COLUMN `Sbr` `Sbr` varchar(30) NULL DEFAULT '0'",
};

}  // namespace alter

}  // namespace statement_texts
