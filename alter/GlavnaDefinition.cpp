/*
 * Holds the fixed data of the alteration: the window, the database names, the run lock and what
 * its refusal says, the information_schema reads, the four ALTER statements and the table of what
 * they make of their columns, and the naming of the copies kept before them. CheckStoredValues
 * pairs kAlteredColumns[i] with the i-th column definition it is given, so the table's rows follow
 * the statements' order.
 */
#include "alter/GlavnaDefinition.h"

#include "mysql/literal.h"

namespace alter {

const ui::FormDef kFGlavna{
    .name = "fGlavna",
    .caption = "Alter Norvel",
    .border = ui::BorderStyle::Sizeable,
    .left = 192,
    .top = 125,
    .clientSized = false,
    .width = 442,
    .height = 244,
    .placement = ui::Placement::Designed,
    .color = ui::Color::ButtonFace,
    .font = {.name = "MS Sans Serif", .height = -11},
};

const char* const kDatabase1 = "gbaza";
const char* const kDatabase2 = "baza";

// kLockSql puts this name inside a single-quoted SQL literal as it stands, so it must hold no
// quote; CheckServer also uses it as the name of the cluster lock row, whose name column takes up
// to 128 characters.
const char* const kRunLockName = "alter of gbaza.korisnik, gbaza.profakturi and gbaza.sbroj";

// Timeout 0: a second start stops at once. The server releases the lock when the
// connection ends, also when the program is killed.
const SqlLines kLockSql{std::string("SELECT GET_LOCK('") + kRunLockName + "', 0) AS taken"};

const std::string kRunLockTakenMessage =
    std::string("Another alteration is running on this server (it holds the lock '") + kRunLockName +
    "'): this start changed nothing. Start it again when that run has ended";

// table_type='BASE TABLE' leaves out views that carry one of these names, and ORDER BY keeps the
// rows in the same order on every run.
const SqlLines kAlteredTablesSql{
    "SELECT table_schema AS db, table_name AS tbl, engine",
    "FROM information_schema.tables",
    "WHERE table_schema='gbaza' AND table_name IN ('korisnik', 'profakturi', 'sbroj') AND table_type='BASE TABLE'",
    "ORDER BY table_name"};

// Passed as heldBy, so it opens each refusal that ClusterLock gives when another node holds the
// row.
const char* const kClusterLockTakenText = "Another alteration is running in this Galera cluster";

// Each statement names its table with the database and states the column's whole
// new definition, so running them again leaves an altered column as it is.
const SqlLines kAlterOdobrenieSql{
    "ALTER TABLE `gbaza`.`korisnik`",
    "  CHANGE COLUMN `odobrenie` `odobrenie` varchar(30) CHARACTER SET 'cp1251' NOT NULL;"};

const SqlLines kAlterKorisnikSql{
    "ALTER TABLE `gbaza`.`korisnik`",
    "  CHANGE COLUMN `brgar` `brgar` varchar(30) CHARACTER SET 'cp1251' NOT NULL;"};

const SqlLines kAlterProfakturiSql{
    "ALTER TABLE `gbaza`.`profakturi`",
    "  CHANGE COLUMN `rbroj` `rbroj` varchar(30) NULL;"};

const SqlLines kMRNSBrojSql{
    "ALTER TABLE `gbaza`.`sbroj`",
    "  CHANGE COLUMN `Sbr` `Sbr` varchar(30) NULL DEFAULT '0'"};

// The two statements that name no CHARACTER SET have no character set here either;
// CheckStoredValues passes the table's character set to planned() along with each entry.
const PlannedColumn kAlteredColumns[4]{
    {"korisnik", "odobrenie", "varchar(30)", "cp1251", false, std::nullopt},
    {"korisnik", "brgar", "varchar(30)", "cp1251", false, std::nullopt},
    {"profakturi", "rbroj", "varchar(30)", std::nullopt, true, std::nullopt},
    {"sbroj", "Sbr", "varchar(30)", std::nullopt, true, "'0'"},
};

// Must match the 30 in each statement and in each type above, because storedValuesSql counts the
// values whose CHAR_LENGTH exceeds it.
const unsigned kNewLength = 30;

// The table's character set is the one its default collation belongs to.
const SqlLines kColumnDefinitionsSql{
    "SELECT c.table_name AS tbl, c.column_name AS col, c.column_type AS type, c.character_set_name AS charset,",
    "  c.is_nullable AS nullable, c.column_default AS dflt, k.character_set_name AS table_charset",
    "FROM information_schema.columns c",
    "JOIN information_schema.tables t ON t.table_schema=c.table_schema AND t.table_name=c.table_name",
    "LEFT JOIN information_schema.collations k ON k.collation_name=t.table_collation",
    "WHERE c.table_schema='gbaza' AND c.table_name IN ('korisnik', 'profakturi', 'sbroj')"};

SqlLines copyDefinitionsSql(const std::string& copy) {
    return {"SELECT c.column_name AS col, c.column_type AS type, c.character_set_name AS charset,",
            "  c.is_nullable AS nullable, c.column_default AS dflt",
            "FROM information_schema.columns c",
            "WHERE c.table_schema='gbaza' AND c.table_name=" + mysql::quoteString(copy, true)};
}

const char* const kCopiedTables[3] = {"korisnik", "profakturi", "sbroj"};
// The copy of korisnik is named korisnik_before_alter, in gbaza.
const char* const kCopySuffix = "_before_alter";
// The two comment prefixes separate a copy that is still being filled from a finished one.
const live::CopyMarks kCopyMarks{
    .copying = "[alter: before the alteration, being copied] ",
    .complete = "[alter: before the alteration] ",
};

// For "sbroj" the message names gbaza.sbroj_before_alter.
std::string foreignCopyMessage(const std::string& table) {
    return std::string("The table ") + kDatabase1 + "." + table + kCopySuffix + " is not the copy this program keeps of " +
           table + " before the alteration: it was left as it is and nothing was changed. Rename or remove that "
           "table (or start the program with --no-backup), then start it again";
}

}  // namespace alter
