#include "tariffupdate/Unit1Definition.h"

#include <algorithm>

#include "mysql/literal.h"
#include "tariffupdate/ListEntries.h"

namespace tariffupdate {

// "ЦАРИНСКА ТАРИФА 2020": window text only, the window has no caption bar.
const ui::FormDef kForm1{
    .name = "Form1",
    .caption = "\xD6\xC0\xD0\xC8\xCD\xD1\xCA\xC0 \xD2\xC0\xD0\xC8\xD4\xC0 2020",
    .border = ui::BorderStyle::None,
    .alphaBlend = true,
    .alphaBlendValue = 255,
    .clientSized = true,
    .width = 563,
    .height = 375,
    .placement = ui::Placement::DesktopCenter,
    .color = ui::Color::ButtonFace,
    .font = {.name = "MS Sans Serif", .height = -11},
};

const ui::LabelDef kLabel1{.name = "Label1", .left = 456, .top = 8, .caption = "Label1"};

const ui::ProgressBarDef kBar{.name = "bar", .left = 24, .top = 48, .width = 513, .height = 17,
                              .min = 0, .max = 6979, .step = 1, .position = 0};

// "ТАРИФА 2020"
const ui::ButtonDef kButton2{
    .name = "Button2", .left = 224, .top = 8, .width = 97, .height = 25,
    .caption = "\xD2\xC0\xD0\xC8\xD4\xC0 2020", .parentFont = false,
    .font = {.name = "Tahoma", .height = -13, .bold = true, .color = ui::Color::Navy},
    .visible = false};

const ui::ButtonDef kButton1{.name = "Button1", .left = 432, .top = 288, .width = 75, .height = 25,
                             .caption = "Button1", .visible = false};

const char* const kPrimaryDatabase = "baza";
const char* const kSecondaryDatabase = "baza1";

const char* const kRunLockName = "tariffupdate of baza.tarifi and baza1.tarifi";

// Timeout 0: a second start does not wait for the first one, it stops at once. The
// server releases the lock when the connection ends, also when the program is killed.
const SqlLines kLockSql{std::string("SELECT GET_LOCK('") + kRunLockName + "', 0) AS taken"};

const std::string kRunLockTakenMessage =
    std::string("Another tariff update is running on this server (it holds the lock '") + kRunLockName +
    "'): this start changed nothing. Start it again when that run has ended";

const SqlLines kChangedTablesSql{
    "SELECT t.table_schema AS db, t.table_name AS tbl, t.engine AS engine",
    "FROM information_schema.tables t",
    "WHERE t.table_schema IN ('baza', 'baza1') AND t.table_name='tarifi' AND t.table_type='BASE TABLE'",
    "  AND (NOT EXISTS (SELECT 1 FROM information_schema.columns c",
    "                   WHERE c.table_schema=t.table_schema AND c.table_name='tarifi' AND c.column_name='y2020')",
    "       OR EXISTS (SELECT 1 FROM information_schema.tables s",
    "                  WHERE s.table_schema=t.table_schema AND s.table_name='tarifa2020'))",
    "ORDER BY t.table_schema"};

const char* const kClusterLockDatabase = "baza";
const char* const kClusterLockTakenText = "Another tariff update is running in this Galera cluster";

const SqlLines kQBaza1Sql{
    "SELECT *",
    "FROM information_schema.schemata",
    "WHERE schema_name='baza1'"};

const SqlLines kS1Sql{
    "SELECT *",
    "FROM information_schema.columns",
    "WHERE table_schema='baza' AND table_name='tarifi' AND column_name='y2020'"};

const SqlLines kS2Sql{
    "SELECT *",
    "FROM information_schema.columns",
    "WHERE table_schema='baza1' AND table_name='tarifi' AND column_name='y2020'"};

// A staging table that outlived its run marks an update that stopped mid-way (a
// finished run always drops it); its columns tell it from a table of someone else's.
const SqlLines kT1Sql{
    "SELECT t.table_type AS table_type, c.column_name AS column_name, c.data_type AS data_type",
    "FROM information_schema.tables t",
    "LEFT JOIN information_schema.columns c ON c.table_schema=t.table_schema AND c.table_name=t.table_name",
    "WHERE t.table_schema='baza' AND t.table_name='tarifa2020'",
    "ORDER BY c.ordinal_position"};

const SqlLines kT2Sql{
    "SELECT t.table_type AS table_type, c.column_name AS column_name, c.data_type AS data_type",
    "FROM information_schema.tables t",
    "LEFT JOIN information_schema.columns c ON c.table_schema=t.table_schema AND c.table_name=t.table_name",
    "WHERE t.table_schema='baza1' AND t.table_name='tarifa2020'",
    "ORDER BY c.ordinal_position"};

// Where tarifi has no text column opis, nothing is found and nothing is checked.
const SqlLines kOpis1Sql{
    "SELECT c.character_set_name AS charset, s.maxlen AS maxlen",
    "FROM information_schema.columns c",
    "LEFT JOIN information_schema.character_sets s ON s.character_set_name=c.character_set_name",
    "WHERE c.table_schema='baza' AND c.table_name='tarifi' AND c.column_name='opis'"};

const SqlLines kOpis2Sql{
    "SELECT c.character_set_name AS charset, s.maxlen AS maxlen",
    "FROM information_schema.columns c",
    "LEFT JOIN information_schema.character_sets s ON s.character_set_name=c.character_set_name",
    "WHERE c.table_schema='baza1' AND c.table_name='tarifi' AND c.column_name='opis'"};

// The literal goes through the connection's character sets exactly as in `c`; the
// CONVERT stores it as an INSERT into the column would, but a lenient server's "?"
// and a strict server's refusal both show here as bytes that differ.
SqlLines descriptionProbeSql(const std::string& columnCharset) {
    return {"SELECT @@character_set_client AS client,",
            "  HEX(CONVERT(t.d USING " + columnCharset + ")) AS stored,",
            "  HEX(CONVERT(CONVERT(t.d USING " + columnCharset + ") USING cp1251)) AS read_back",
            "FROM (SELECT :op AS d) t"};
}

const SqlLines kDopolnaSql{
    "select *",
    "from tarifa2020"};

const SqlLines kDopolna1Sql{
    "select *",
    "from tarifi",
    "where tarifa=:tar"};

// Before the merge: the rows no lookup finds are those whose code is not in the
// list. A MyISAM table answers this from its own row count, without a scan.
const SqlLines kCountTarifiSql{"select count(*) as n from tarifi"};
const SqlLines kTransactionalSql{
    "select e.TRANSACTIONS as transactions",
    "from information_schema.TABLES t join information_schema.ENGINES e on e.ENGINE = t.ENGINE",
    "where t.TABLE_SCHEMA = database() and t.TABLE_NAME = 'tarifi'"};

const SqlLines kCreateTarifiSql{
    "CREATE TABLE `tarifa2020` (",
    "  `tarifa` varchar(10) default NULL,",
    "  `em` varchar(3) default NULL,",
    "  `cs` decimal(5,2) NOT NULL default '0.00',",
    "  `ddv` tinyint(2) unsigned default '18'",
    ") ENGINE=MyISAM DEFAULT CHARSET=cp1251 "};

// A resumed update reloads the staging table in place: dropping it before the merge
// is complete would lose the only mark of the unfinished update. TRUNCATE keeps the
// table and starts it afresh, so the reloaded list reads back in list order and new
// codes get their ids in that order; a DELETE logged row by row (binlog_format ROW,
// as Galera requires) frees the slots one by one, and MyISAM refills them
// last-freed-first, in reverse. It needs the DROP privilege, which the run has.
const SqlLines kEmptyTarifiSql{"TRUNCATE TABLE tarifa2020"};

// The new columns carry the defaults the server fills existing rows with, so that a
// server in strict mode accepts an INSERT that does not name them.
const SqlLines kC1Sql{
    "ALTER TABLE `tarifi`",
    "  ADD COLUMN `y2020` int(1) NOT NULL default '0',",
    "  ADD COLUMN `cs2019` decimal(5,2) NOT NULL default '0.00',",
    "  ADD COLUMN `em2019` char(3) NOT NULL default ''"};

// Only rows the merge has not reached yet: a resumed update must not copy a 2020
// rate over the 2019 one it kept before. A 2019 row without rate or unit keeps 0
// and '' aside, as a lenient server stores them; a strict one would refuse NULL.
const SqlLines kC2Sql{
    "UPDATE tarifi",
    "SET cs2019=IFNULL(stapka,0), em2019=IFNULL(em,'')",
    "where y2019=1 and y2020=0"};

const SqlLines kCSql{
    "insert into tarifi",
    "(tar1, tar2, tar3, tar4, opis, stapka, em, tarifa, ddv, y2006, y2007, y2008, y2009, y2010, "
    "y2011, y2012, y2013, y2014, ",
    "y2015, y2016, y2017, y2018, y2019, y2020, vaziod, vazido)",
    "values (:t1, :t2, :t3, :t4, :op, :st, :e, :tar, :ddv_, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
    "0, 1, '2020-01-01', '2020-12-31')"};

const std::vector<std::string> kAddedColumns{"y2020", "cs2019", "em2019"};

const SqlLines kDropSql{"drop table if exists tarifa2020"};
const SqlLines kAutocommitOffSql{"SET autocommit=0"};
const SqlLines kCommitSql{"COMMIT"};
const SqlLines kAutocommitOnSql{"SET autocommit=1"};

// Held from the 2019 copy until the staging table is dropped: the application's
// statements on tarifi wait for the merge (seconds) instead of writing between its
// statements, where a write could be lost or left half updated.
const SqlLines kLockTablesSql{"LOCK TABLES tarifi WRITE, tarifa2020 WRITE"};
const SqlLines kUnlockTablesSql{"UNLOCK TABLES"};
const SqlLines kFlushTarifiSql{"FLUSH TABLES tarifi"};
const SqlLines kReloadPrivilegeSql{
    "SELECT COUNT(*) AS n FROM information_schema.user_privileges",
    "WHERE privilege_type='RELOAD' AND grantee=CONCAT('''', SUBSTRING_INDEX(CURRENT_USER(), '@', 1), '''@''',",
    "  SUBSTRING_INDEX(CURRENT_USER(), '@', -1), '''')"};

namespace {

// The trigger tables a lock does not name already (a name twice is refused).
std::string triggerTablesBeside(const std::string& database, std::vector<live::TriggerTable> tables,
                                const std::vector<std::string>& locked) {
    std::erase_if(tables, [&](const live::TriggerTable& use) {
        return use.schema == database && std::find(locked.begin(), locked.end(), use.table) != locked.end();
    });
    return tables.empty() ? "" : ", " + live::lockList(tables);
}

}  // namespace

// A trigger's table that another connection opened since the server locked it for
// tarifi makes the trigger fail (error 1442) unless the lock names it.
// The run record takes each hold's progress mark, inside the hold.
SqlLines lockTablesSql(const std::string& database, const std::vector<live::TriggerTable>& triggerTables) {
    return {kLockTablesSql.front() + ", " + mysql::quoteIdentifier(database) + "." +
            mysql::quoteIdentifier(kRunRecordTable) + " WRITE" +
            triggerTablesBeside(database, triggerTables, {"tarifi", "tarifa2020", kRunRecordTable})};
}

std::string foreignStagingMessage(const std::string& database) {
    return "The table " + database + ".tarifa2020 is not the staging table of this program (its columns "
           "differ): it was left as it is and nothing was changed in " + database +
           ". Rename or remove that table, then start the program again";
}

SqlLines setNamesSql(const std::string& charset) { return {"SET NAMES " + charset}; }

const char* const kCopyTable = "tarifi_before_2020";
const live::CopyMarks kCopyMarks{
    .copying = "[tariffupdate: tarifi before the 2020 update, being copied] ",
    .complete = "[tariffupdate: tarifi before the 2020 update] ",
};

std::string foreignCopyMessage(const std::string& database) {
    return "The table " + database + "." + kCopyTable + " is not the copy this program keeps of tarifi before "
           "the update: it was left as it is and nothing was changed in " + database +
           ". Rename or remove that table (or start the program with --no-backup), then start it again";
}

std::string garbledDescriptionMessage(const std::string& database, const std::string& columnCharset,
                                      const std::string& connectionCharset, bool declared,
                                      const std::string& charsetThatWorks) {
    std::string text = "New codes would not get the description \"" + std::string(kNewCodeDescription) +
                       "\" as the application reads it: the column " + database + ".tarifi.opis is in " +
                       columnCharset + ", the connection in " + connectionCharset +
                       (declared ? " (as the settings name it)" : " (chosen for the column)") +
                       ". Nothing was changed in " + database + ". ";
    if (declared) {
        return text + "Set default-character-set=" + charsetThatWorks +
               " where the settings name the connection's character set, or remove that setting and let the "
               "program choose, then start the program again";
    }
    return text + "This server converts text in a way the program does not know; name the connection's character "
                  "set with default-character-set in the settings, then start the program again";
}

SqlLines tarifiPresenceSql(const std::string& database) {
    return {"SELECT table_name",
            "FROM information_schema.tables",
            "WHERE table_schema=" + mysql::quoteString(database, true) + " AND table_name='tarifi'"};
}

std::string missingTarifiMessage(const std::string& database, bool stagingRemoved) {
    return "The database " + database + " has no table tarifi (" + database +
           ".tarifi does not exist): nothing was updated in " + database +
           (stagingRemoved ? " and the staging table tarifa2020 an earlier start left there was removed" : "") +
           ". Restore " + database + ".tarifi, then start the program again";
}

// The codes are compared as the merge's lookups compare them (tarifa=...), so a
// code this finds merged is one the merge would find.
SqlLines mergedCodesSql(const std::string& database) {
    std::string codes;
    for (const ListEntry& entry : builtInList()) {
        codes.append(codes.empty() ? "" : ",").append(mysql::quoteString(entry.code, true));
    }
    return {"SELECT COUNT(DISTINCT tarifa) AS n",
            "FROM " + mysql::quoteIdentifier(database) + ".tarifi",
            "WHERE y2020=1 AND tarifa IN (" + codes + ")"};
}

const char* const kRunRecordTable = "tariffupdate_runs";
const char* const kRunRecordComment = "tariffupdate: the 2020 updates of tarifi, finished or not, and their undos";

std::string unrecordedUpdateMessage(const std::string& database) {
    const std::string table = database + "." + kRunRecordTable;
    const std::string record =
        "CREATE TABLE IF NOT EXISTS " + table +
        " (id int NOT NULL AUTO_INCREMENT PRIMARY KEY, run varchar(40) NOT NULL, started datetime NOT NULL, ended "
        "datetime NULL, state varchar(12) NOT NULL) ENGINE=InnoDB; INSERT INTO " + table +
        " (run, started, state) VALUES ('by hand', NOW(), ";
    return "The table " + database + ".tarifi has the 2020 columns and codes of the 2020 list without a row with "
           "y2020 = 1, and neither a run record (" + table + ") nor the staging table tarifa2020 says whether an "
           "update stopped there or the application changed a finished update since: nothing was changed in " +
           database + ". If an update stopped there, record it as unfinished and start the program again, which "
           "finishes it: " + record + "'unfinished'); if the update had finished, record that instead, and starts "
           "leave tarifi as it is: " + record + "'finished')";
}

std::string noCopyToUndoMessage(const std::string& database) {
    return "The 2020 update is in place in " + database + ".tarifi and no copy of tarifi was kept before it (" +
           database + "." + kCopyTable + " is not there: the update ran with --no-backup, or the copy was "
           "dropped): the update cannot be taken back without a copy, and nothing was changed in " + database +
           ". To go back, restore tarifi from a backup of " + database + " made before the update; to keep the "
           "update, nothing is to be done";
}

const SqlLines kBinaryNamesSql{"SET NAMES binary"};

SqlLines primaryKeySql(const std::string& database) {
    return {"SELECT column_name FROM information_schema.statistics",
            "WHERE table_schema=" + mysql::quoteString(database, true) +
                " AND table_name='tarifi' AND index_name='PRIMARY'",
            "ORDER BY seq_in_index"};
}

SqlLines undoLockSql(const std::string& database, const std::vector<live::TriggerTable>& triggerTables) {
    const std::string name = mysql::quoteIdentifier(database);
    return {"LOCK TABLES " + name + ".`tarifi` WRITE, " + name + "." + mysql::quoteIdentifier(kCopyTable) + " READ" +
            triggerTablesBeside(database, triggerTables, {"tarifi", kCopyTable})};
}

SqlLines dropColumnsSql(const std::string& database, const std::string& counter) {
    return {"ALTER TABLE " + mysql::quoteIdentifier(database) + ".`tarifi`",
            "  DROP COLUMN `y2020`, DROP COLUMN `cs2019`, DROP COLUMN `em2019`" +
                (counter.empty() ? "" : ", AUTO_INCREMENT=" + counter)};
}

SqlLines copyCounterSql(const std::string& database) {
    return {"SELECT auto_increment FROM information_schema.tables WHERE table_schema=" +
            mysql::quoteString(database, true) + " AND table_name=" + mysql::quoteString(kCopyTable, true)};
}

SqlLines allRowsSql(const std::string& database, const std::string& table) {
    return {"SELECT * FROM " + mysql::quoteIdentifier(database) + "." + mysql::quoteIdentifier(table)};
}

SqlLines undoColumnsSql(const std::string& database) {
    return {"SELECT column_name, column_default, is_nullable, extra FROM information_schema.columns",
            "WHERE table_schema=" + mysql::quoteString(database, true) + " AND table_name='tarifi'"};
}

SqlLines referencesSql(const std::string& database) {
    return {"SELECT table_schema, table_name, constraint_name, column_name, referenced_column_name",
            "FROM information_schema.key_column_usage",
            "WHERE referenced_table_schema=" + mysql::quoteString(database, true) +
                " AND referenced_table_name='tarifi'",
            "ORDER BY table_schema, table_name, constraint_name, ordinal_position"};
}

SqlLines referringValuesSql(const std::string& schema, const std::string& table,
                            const std::vector<std::string>& columns) {
    std::string list;
    std::string notNull;
    for (const std::string& column : columns) {
        list.append(list.empty() ? "" : ", ").append(mysql::quoteIdentifier(column));
        notNull.append(notNull.empty() ? " WHERE " : " AND ").append(mysql::quoteIdentifier(column) + " IS NOT NULL");
    }
    return {"SELECT DISTINCT " + list + " FROM " + mysql::quoteIdentifier(schema) + "." +
            mysql::quoteIdentifier(table) + notNull};
}

SqlLines updatedRatesSql(const std::string& database) {
    return {"SELECT tarifa, stapka FROM " + mysql::quoteIdentifier(database) + ".`tarifi` WHERE y2020=1"};
}

const char* const kNewCodeDescription = "\xF2\xE0\xF0\xE8\xF4\xE0 2020";

}  // namespace tariffupdate
