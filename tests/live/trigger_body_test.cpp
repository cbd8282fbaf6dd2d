// The tables a trigger's body names, from the body's text: which statements write,
// which only read, names qualified and quoted, and the words that must not be taken
// for a table (strings, comments, variables, ON DUPLICATE KEY UPDATE, FOR UPDATE,
// the REPLACE() function).
#include "live/trigger_body.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using live::NamedTable;

// Builds the expected entry for a table the body writes; the aggregate takes the schema first,
// then the table, then the write flag, and an empty schema stands for a name written without one
// (compare "audit" with written("audit", "logs")).
NamedTable written(std::string table, std::string schema = "") { return {std::move(schema), std::move(table), true}; }
// The same as written(), with the flag false, for a table the body only reads.
NamedTable read(std::string table, std::string schema = "") { return {std::move(schema), std::move(table), false}; }

// One parameterised case: its name becomes the test's suffix, and the tables are the exact list
// tablesNamedIn must return.
struct BodyCase {
    const char* name;
    const char* body;
    std::vector<NamedTable> tables;
};

// Makes gtest print only the case's name when a case fails, not the struct's bytes.
void PrintTo(const BodyCase& value, std::ostream* out) { *out << value.name; }

const BodyCase kBodies[] = {
    {"InsertInto", "INSERT INTO audit (what, id) VALUES ('insert', NEW.id)", {written("audit")}},
    {"InsertWithoutInto", "insert low_priority ignore audit values (NEW.id)", {written("audit")}},
    {"ReplaceInto", "REPLACE INTO `audit log` SET id = NEW.id", {written("audit log")}},
    {"Update", "UPDATE counters SET n = n + 1 WHERE name = 'tarifi'", {written("counters")}},
    {"DeleteFrom", "DELETE FROM pending WHERE code = OLD.tarifa", {written("pending")}},
    {"Qualified", "INSERT INTO logs.audit VALUES (1)", {written("audit", "logs")}},
    {"QualifiedAndQuoted", "INSERT INTO `log``s` . `au.dit` VALUES (1)", {written("au.dit", "log`s")}},
    {"InsertSelect",
     "INSERT INTO audit SELECT NEW.id, u.name FROM users u JOIN roles r ON r.id = u.role",
     {written("audit"), read("users"), read("roles")}},
    {"CommaListWithAliases",
     "SET @n = (SELECT COUNT(*) FROM a AS x, b y, other.c WHERE x.id = y.id)",
     {read("a"), read("b"), read("c", "other")}},
    {"MultiTableUpdate",
     "UPDATE totals t JOIN tarifi_sums s ON s.id = t.id SET t.n = (SELECT 1 FROM lookup)",
     {written("totals"), written("tarifi_sums"), read("lookup")}},
    {"MultiTableDelete",
     "DELETE p FROM pending p JOIN done d USING (id) WHERE d.id IN (SELECT id FROM keep)",
     {written("p"), written("pending"), written("done"), read("keep")}},
    {"ReadThenWritten",
     "IF (SELECT COUNT(*) FROM audit) < 9 THEN INSERT INTO audit VALUES (1); END IF",
     {written("audit")}},
    {"CompoundBody",
     "BEGIN\n  DECLARE n INT;\n  SELECT COUNT(*) INTO n FROM seen;\n  INSERT INTO audit VALUES (n);\n"
     "  UPDATE stats SET c = c + 1;\nEND",
     {read("seen"), written("audit"), written("stats")}},
    {"OnDuplicateKeyUpdate",
     "INSERT INTO audit VALUES (1) ON DUPLICATE KEY UPDATE seen = seen + 1",
     {written("audit")}},
    {"ForUpdate", "SET @r = (SELECT id FROM queue LIMIT 1 FOR UPDATE)", {read("queue")}},
    {"ReplaceFunction", "SET NEW.opis = REPLACE(NEW.opis, 'from', 'into')", {}},
    {"InsertFunction", "SET @s = INSERT('abc', 1, 1, 'x')", {}},
    {"StringsAndComments",
     "/* INSERT INTO hidden1 */ SET @a = 'UPDATE hidden2 SET'; -- DELETE FROM hidden3\n"
     "# FROM hidden4\nSET @b = \"FROM hidden5\"",
     {}},
    {"ExecutableComment", "/*!50003 INSERT INTO audit VALUES (1) */", {written("audit")}},
    {"Variables", "SET @audit = 1; SET @@session.sql_mode = ''", {}},
    {"DeleteOnlyUntilWhere",
     "DELETE FROM pending WHERE id IN (SELECT id FROM done)",
     {written("pending"), read("done")}},
    {"Lowercase", "insert into audit values (1); delete from old_rows", {written("audit"), written("old_rows")}},
};

// An empty fixture: every case comes from kBodies.
class TablesNamedIn : public ::testing::TestWithParam<BodyCase> {};

// Vector equality checks order, count and each write flag together, so any reordering or duplicate
// fails the case.
TEST_P(TablesNamedIn, FindsTheTablesAndWhetherTheyAreWritten) {
    EXPECT_EQ(live::tablesNamedIn(GetParam().body), GetParam().tables);
}

// Each case's name becomes the test's name, so names must stay unique and be valid identifiers.
INSTANTIATE_TEST_SUITE_P(Bodies, TablesNamedIn, ::testing::ValuesIn(kBodies),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// Words that are no table but follow FROM are named; the caller keeps only tables
// the server has.
TEST(TablesNamedIn, NamesWhatFollowsFromInAFunction) {
    // FROM inside EXTRACT() is read like a FROM clause: NEW.vaziod becomes the table vaziod in the
    // schema NEW.
    EXPECT_EQ(live::tablesNamedIn("SET @y = EXTRACT(YEAR FROM NEW.vaziod)"), std::vector{read("vaziod", "NEW")});
}

}  // namespace
